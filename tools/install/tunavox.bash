# bash completion for tunavox: the tool answers itself (tunavox __complete),
# from the same parsers that read its command line, so the commands, options,
# output names and the track numbers of the disc named on the line are
# always the ones the installed tool takes.
_tunavox() {
    local cur prev words cword
    _init_completion -n := || return

    local IFS=$'\n'
    local -a answer
    answer=($("${words[0]}" __complete "${words[@]:1:cword}" 2>/dev/null))
    if [[ ${answer[0]-} == :files* ]]; then
        local extension=${answer[0]#:files}
        _filedir ${extension:+"${extension# }"}
        return
    fi
    COMPREPLY=("${answer[@]}")
    # "alsa:" and "wav:" go on with their argument.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace
    __ltrim_colon_completions "$cur"
} &&
    complete -F _tunavox tunavox
