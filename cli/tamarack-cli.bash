# bash completion for tamarack-cli: the commands, the options of each, folders
# after -d, and archives where the archive is expected. Masks are left alone.

_tamarack_cli_archives()
{
    local IFS=$'\n' name
    compopt -o filenames
    COMPREPLY=($(compgen -d -- "$1"))
    # A set of parts is opened from NAME.zip (split sets) or NAME[.zip].001
    # (raw volumes).
    for name in $(compgen -f -- "$1"); do
        [[ -d $name ]] && continue
        case ${name,,} in
            *.zip | *.001) COMPREPLY+=("$name") ;;
        esac
    done
}

_tamarack_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W 'l x t p --help --version' -- "$cur"))
        return
    fi

    local options
    case ${COMP_WORDS[1]} in
        l) options='--repair' ;;
        x) options='-d -j -o -n --newer --older -P -q --repair -J --jobs --memory' ;;
        t | p) options='-P --repair --memory' ;;
        *) return ;;
    esac

    case $prev in
        -d)
            compopt -o filenames
            local IFS=$'\n'
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        -P | -J | --jobs | --memory) return ;;
    esac

    # Options may stand anywhere until "--"; the first other word is the archive.
    local i word options_ended=0 positionals=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((!options_ended)); then
            case $word in
                --) options_ended=1; continue ;;
                -d | -P | -J | --jobs | --memory) ((i++)); continue ;;
                -?*) continue ;;
            esac
        fi
        ((positionals++))
    done

    if ((!options_ended)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif ((positionals == 0)); then
        _tamarack_cli_archives "$cur"
    fi
}

complete -F _tamarack_cli tamarack-cli
