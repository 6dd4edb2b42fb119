# bash completion for tarnwell                             -*- shell-script -*-

_tarnwell()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        -h | --help | --version)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--choose -h --help --version' -- "$cur"))
        return
    fi
    _filedir -d
} &&
    complete -F _tarnwell tarnwell

# ex: filetype=sh
