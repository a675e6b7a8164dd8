# Sourced by the scripts: the Debian release they run on and what it ships.
#
#   debian_release   prints bookworm or trixie; fails on any other release.
#                    TESSARY_DEBIAN_RELEASE overrides what /etc/os-release
#                    says (for a derivative that follows one of them).
#   release_clang R  the clang version that release R ships (its fuzzer).

debian_release() {
    _release=${TESSARY_DEBIAN_RELEASE:-}
    if [ -z "$_release" ] && [ -r /etc/os-release ]; then
        _release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    fi
    case "$_release" in
        bookworm | trixie) echo "$_release" ;;
        *)
            echo "This system is not Debian 12 (bookworm) or Debian 13 (trixie)${_release:+ but \"$_release\"}." >&2
            echo "Set TESSARY_DEBIAN_RELEASE=bookworm or =trixie to use the packages of the release it follows," >&2
            echo "or install the packages that scripts/install-deps.sh lists by hand." >&2
            return 1
            ;;
    esac
}

release_clang() {
    case "$1" in
        bookworm) echo 14 ;;
        trixie) echo 19 ;;
    esac
}
