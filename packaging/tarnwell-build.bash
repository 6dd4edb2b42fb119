# bash completion for tarnwell-build                       -*- shell-script -*-

_tarnwell_build()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -C | --directory | --init)
            _filedir -d
            return
            ;;
        --bind)
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-C --directory -q --quiet --rebuild --init
            --watch -v --verbose --open --check --serve --serve= --bind -h
            --help --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _tarnwell_build tarnwell-build

# ex: filetype=sh
