# Sourced: load_bytes FILE, the free memory DOS needs to load the .EXE or .COM FILE:
# its image, the memory its header asks for beyond it, the PSP and the block's header;
# for a .COM, which DOS gives all the memory there is, the image as one that keeps only
# its image (RUNKEYS, LEAVE) holds it. No copy of the environment is counted.
load_bytes() {
    local f=$1
    _load_word() { od -An -tu2 -j "$1" -N 2 "$f" | tr -d ' '; }
    if [ "$(head -c 2 "$f")" = MZ ]; then
        local pages last
        pages=$(_load_word 4) last=$(_load_word 2)
        echo $((pages * 512 - (last ? 512 - last : 0) - $(_load_word 8) * 16 + $(_load_word 10) * 16 + 256 + 16))
    else
        echo $((($(stat -c %s "$f") + 256 + 15) / 16 * 16 + 16))
    fi
}
