#pragma once
#include <QString>

#include <optional>

class QUrl;

// Dropped files by the paths the app works with. Qt reads every file name as UTF-8, so
// a file whose name on disk is not (a valid name all the same) would be named by a path
// that names no file. Such a file is reached through a symbolic link that the app makes
// for it in a private folder of this run: the link bears the file's name with the bytes
// that are not UTF-8 replaced (cut short where that makes it too long), and points at
// the file's own path. The app and its tools read the link through the app's own
// descriptor of that folder, never by the folder's name. Nothing is ever written through
// a link; outputs "beside the file" go to the file's real folder.
namespace platform::DroppedFiles {

// The path of a dropped file URL: its local path, or the link made for it; the same link
// each time the same file is dropped, while it still points at the file.
QString path(const QUrl& url);

// The folder that holds the file at `path`: the real folder of a file reached through a
// link path() made, the folder of `path` otherwise. None when that real folder's own
// name is not UTF-8, so that Qt cannot name it.
std::optional<QString> folderOf(const QString& path);

// Why `path`, which path() gave, reaches no file, or may reach another than the one
// dropped: its link was taken away with its folder (a cleaner of old temporary files), or
// none could be made (names that are not UTF-8 are read through /proc); "" otherwise.
QString whyUnreached(const QString& path);

// Removes the folders of links that runs of this user left in the temporary folder when
// they could not end as they should (killed, or the computer went down); never one of
// a run still going or of another computer, nor anything of another user.
void removeGoneRuns();

} // namespace platform::DroppedFiles
