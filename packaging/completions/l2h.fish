# fish completion for l2h, the Latin2Hellas command line.

set -l commands convert list rename undo
set -l conversion '__fish_seen_subcommand_from convert rename'
set -l folder '__fish_seen_subcommand_from list rename'

complete -c l2h -f
complete -c l2h -n "not __fish_seen_subcommand_from $commands" -a convert -d 'Convert names'
complete -c l2h -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the names of a folder'
complete -c l2h -n "not __fish_seen_subcommand_from $commands" -a rename -d 'Rename the files of a folder'
complete -c l2h -n "not __fish_seen_subcommand_from $commands" -a undo -d 'Give a rename run\'s files their old names back'
complete -c l2h -s h -l help -d 'Show the help'
complete -c l2h -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'

complete -c l2h -n $conversion -l forward -d 'Search the Latin side, insert the Greek one'
complete -c l2h -n $conversion -l reverse -d 'Search the Greek side, insert the Latin one'
complete -c l2h -n $conversion -s u -l upper -d 'Upper case (the default)'
complete -c l2h -n $conversion -s l -l lower -d 'Lower case'
complete -c l2h -n $conversion -s c -l capitalize -d 'Capitalize each word'
complete -c l2h -n $conversion -l th -d 'Convert the digraph th'
complete -c l2h -n $conversion -l ks -d 'Convert the digraph ks'
complete -c l2h -n $conversion -l ps -d 'Convert the digraph ps'
complete -c l2h -n $conversion -l find -x -d 'An extra text to find, before the table'
complete -c l2h -n $conversion -l replace -x -d 'What replaces the extra text'
complete -c l2h -n $conversion -l alphabet -r -F -d 'Use this alphabet file'
complete -c l2h -n $conversion -l builtin -d 'Ignore lng.dat, use the built-in table'
complete -c l2h -n $conversion -l spell-greek -d 'Spell the Greek words right from the Greek dictionary'
complete -c l2h -n $conversion -l readable-latin -d 'Write Greek in the readable Latin letters of ELOT 743'
complete -c l2h -n $conversion -l repair-greek -d 'Repair names garbled by a wrong code page, convert nothing'

complete -c l2h -n $folder -s f -l filter -x -a "'*.mp3' '*.wma' '*.ogg' '*.*'" -d 'File names to take'
complete -c l2h -n $folder -s r -l recursive -d 'Include every sub-folder'
complete -c l2h -n $folder -a '(__fish_complete_directories (commandline -ct))'

complete -c l2h -n '__fish_seen_subcommand_from convert list' -s 0 -l null -d 'End each name with NUL'
complete -c l2h -n '__fish_seen_subcommand_from list' -l paths -d 'Print the full paths'
complete -c l2h -n $folder -l json -d 'Print one JSON document'
complete -c l2h -n '__fish_seen_subcommand_from rename undo' -s n -l dry-run -d 'Print what would be done, do nothing'
complete -c l2h -n '__fish_seen_subcommand_from rename' -s q -l quiet -d 'Print only the failures'
complete -c l2h -n '__fish_seen_subcommand_from rename' -s v -l verbose -d 'Print each pair as it is renamed'
complete -c l2h -n '__fish_seen_subcommand_from undo' -l list -d 'Print the journaled runs'
complete -c l2h -n '__fish_seen_subcommand_from undo' -a '(l2h undo --list 2>/dev/null | string split -f 1 " ")' -d 'Run'
