# bash completion for tarnwell-build                       -*- shell-script -*-

_tarnwell_build()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -C | --directory | --init | --from)
            _filedir -d
            return
            ;;
        --bind | --allow-host | --max-deletes)
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-C --directory -q --quiet --rebuild --init --from
            --watch -v --verbose --open --check --all --json --external
            --no-external --publish --dry-run --max-deletes --serve --serve=
            --bind --allow-host -h --help --version' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _tarnwell_build tarnwell-build

# ex: filetype=sh
