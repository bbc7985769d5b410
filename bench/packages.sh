# Sourced by the bench scripts. install_packages SCRIPT PACKAGE...: installs the Debian
# packages named (none: nothing), as root or through sudo.
install_packages() {
    local script="$1" sudo=""
    shift
    [ $# -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "$script: please install as root: $*" >&2; exit 1; }
        sudo="sudo"
    fi
    echo "Installing: $*"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q >/dev/null
    $sudo apt-get install -y -q --no-install-recommends "$@" >/dev/null
}
