# bash completion for l2h, the Latin2Hellas command line. It needs no bash-completion
# helpers, so it also works when sourced by hand.

_l2h_options() {
    local conversion='--forward --reverse -u --upper -l --lower -c --capitalize --th --ks --ps
        --find --replace --alphabet --builtin --spell-greek --readable-latin --repair-greek'
    case $1 in
    convert) echo "$conversion -0 --null --help" ;;
    list) echo "-f --filter -r --recursive --paths -0 --null --json --help" ;;
    rename)
        echo "$conversion -f --filter -r --recursive -n --dry-run -q --quiet -v --verbose
            --json --help"
        ;;
    undo) echo "-n --dry-run --list --help" ;;
    *) echo "-h --help --version" ;;
    esac
}

# The filter's usual values, quoted so that the shell passes them on unexpanded.
_l2h_filters() {
    local prefix=$1 typed=$2 value
    typed=${typed#[\'\"]}
    for value in '*.mp3' '*.wma' '*.ogg' '*.*'; do
        if [[ $value == "$typed"* ]]; then
            COMPREPLY+=("$prefix'$value'")
        fi
    done
}

_l2h() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The command is the first word that is neither an option nor an option's value.
    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --find | --replace | --alphabet | --filter | -[!-]*f) ((i++)) ;;
        -*) ;;
        *)
            command=${COMP_WORDS[i]}
            break
            ;;
        esac
    done

    # "--filter=*.o" comes as three words where COMP_WORDBREAKS holds "=", as it usually does;
    # readline then replaces only what follows the "=", so the values go without it.
    if [[ $cur == = && $prev == --filter ]]; then
        _l2h_filters "" ""
        return 0
    fi
    if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --* ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    case $prev in
    --filter | -[!-]*f | -f)
        _l2h_filters "" "$cur"
        return 0
        ;;
    --alphabet)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
        ;;
    --find | --replace)
        return 0
        ;;
    esac
    case $cur in
    --filter=*)
        _l2h_filters "--filter=" "${cur#--filter=}"
        return 0
        ;;
    --alphabet=*)
        return 0
        ;;
    -*)
        mapfile -t COMPREPLY < <(compgen -W "$(_l2h_options "$command")" -- "$cur")
        return 0
        ;;
    esac

    case $command in
    '')
        mapfile -t COMPREPLY < <(compgen -W 'convert list rename undo' -- "$cur")
        ;;
    list | rename)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        ;;
    undo)
        # The run ids, the first word of each line of the journal's list.
        mapfile -t COMPREPLY < <(compgen -W "$(l2h undo --list 2>/dev/null | cut -d ' ' -f 1)" \
            -- "$cur")
        ;;
    esac
    return 0
}

complete -F _l2h l2h
