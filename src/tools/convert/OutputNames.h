#pragma once
#include <QString>

#include <array>

class QRadioButton;

// Where an export of the main window's tools puts its output and what it calls it. Every
// tool names its outputs the same way: the source's name without its last extension,
// then the tool's tail, then the new extension; a source without an extension (none, a
// name ending in ".", or the extension "0") keeps its whole name and gets no new one.
//
// Files and folders are absolute paths; "" stands for none.
namespace OutputNames {

// The text after the last "." of the file's name: "photo.png" gives "png", "a.b.tif"
// "tif", "photo." "", ".profile" "profile", "photo" and no file "".
QString GetExtension(const QString& file);

// Whether an extension counts as one: "" and "0" do not.
bool hasExtension(const QString& extension);

// The name the outputs are built on: the file's name without its last "." and
// extension, or the whole name when the file has no extension.
QString baseName(const QString& file);

// base name + tail + newExtension (with its "."), or base name + tail when the file has
// no extension, whatever the new extension.
QString outputName(const QString& file, const QString& tail, const QString& newExtension);

// A name suffix as it enters a name: trimmed, so blanks only give "".
QString tail(const QString& suffixText);

// The name of a file's work folder: its base name and the folder suffix as it is
// (blanks kept), so "photo.png" and " set" give "photo set".
QString workFolderName(const QString& file, const QString& folderSuffix);

// A name typed into a tool's name field, as the file it names: the text and the
// extension, trimmed as a whole (blanks typed at the end stay in front of the
// extension), or `defaultName` when the field is empty or holds blanks only.
QString fieldName(const QString& fieldText, const QString& extension, const QString& defaultName);

// The destination folder by a tool's destination choice, testing element 0 "Desktop",
// 1 "Same as file", 2 "Else" in that order: the Desktop, the folder that holds `file`
// (its real one for a dropped file reached through a link), or `elseFolder` as it is (not
// tested for existence). "" when no element is selected, "Else" is selected without a
// folder, or the folder that holds `file` has a name that is not UTF-8.
QString destinationFolder(const std::array<QRadioButton*, 3>& choice, const QString& elseFolder,
                          const QString& file);

// The folder by its real path, every link on the way resolved (`folder` as it is when it
// does not resolve): our tools refuse to write through a link at their folder's name.
QString realFolder(const QString& folder);

// Whether `name` names a plain child of a folder: not empty, no "/" or NUL, not "." or "..".
bool isPlainName(const QString& name);

// Whether writing `output` would write over `source`: the same path once links are
// resolved, or the same file under another name (a hard link).
bool isSameFile(const QString& output, const QString& source);

// A path as a POSIX shell reads it back as the same path: left as it is when it holds
// nothing a shell would take specially, otherwise in single quotes.
QString shellEscaped(const QString& path);

} // namespace OutputNames
