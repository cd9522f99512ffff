# Sourced by the scripts that run Wine in a throwaway prefix.
#
#   end_wine_prefix PREFIX   stops the prefix's server, then removes the prefix and the folder
#                            under the temporary folder (wine-XXXXXX/server-DEVICE-INODE of the
#                            prefix) where the server kept its socket, which outlives it
end_wine_prefix() {
    local prefix=$1 id folder
    [ -d "$prefix" ] || return 0
    id=server-$(stat -c %D "$prefix")-$(printf '%x' "$(stat -c %i "$prefix")")
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
    for folder in "${TMPDIR:-/tmp}"/wine-*/"$id"; do
        if [ -d "$folder" ]; then
            rm -rf "$folder"
            rmdir "${folder%/*}" 2>/dev/null || true
        fi
    done
    rm -rf "$prefix"
}
