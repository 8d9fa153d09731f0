# fish completion for qmcfg-lint
#
# The long options with descriptions, the values of --format, and the
# documents to check: documents of the form that will be read (*.xml, or
# *.json after --json) come first among the files, since a document may be
# named anything. Options may stand anywhere among the file names, until
# "--". A value may be given inline (--format=json) or as the next word.
# After --validate a device ID is expected: nothing is offered there, since
# none can be guessed.

# What the word being completed is: "option" while options may still come,
# "value" where it is the value of --validate or --format given as a word
# of its own, "file" after "--".
function __qmcfg_lint_state
    set -l words (commandline -opc)
    set -e words[1]
    set -l state option
    for word in $words
        if test $state = value
            set state option
            continue
        end
        switch $word
            case --validate --format
                set state value
            case --
                set state file
                break
        end
    end
    echo $state
end

# Whether the word being completed may be a document: after "--", or
# before it if it does not begin with a dash (the program would take it for
# an option) or is "-", standard input.
function __qmcfg_lint_document_here
    switch (__qmcfg_lint_state)
        case file
            return 0
        case option
            set -l token (commandline -ct)
            test "$token" = -; or not string match -q -- '-*' $token
        case '*'
            return 1
    end
end

# The files, documents of the form that will be read first; before "--"
# none whose name begins with a dash.
function __qmcfg_lint_documents
    set -l files
    if contains -- --json (commandline -opc)
        set files (__fish_complete_suffix .json)
    else
        set files (__fish_complete_suffix .xml)
    end
    if test (__qmcfg_lint_state) = option
        string match -v -- '-*' $files
    else
        string join \n -- $files
    end
end

function __qmcfg_lint_formats
    printf '%s\t%s\n' text 'FILE:LINE:COL lines (the default)' \
        json 'One JSON object per finding per line' \
        sarif 'One SARIF 2.1.0 log for all files'
end

complete -c qmcfg-lint -f
complete -c qmcfg-lint -n 'test (__qmcfg_lint_state) = option' -l validate -x -d 'Load each document as the daemon running as this device would'
complete -c qmcfg-lint -n 'test (__qmcfg_lint_state) = option' -l explain -d 'With --validate: notes of what the load changes, and why'
complete -c qmcfg-lint -n 'test (__qmcfg_lint_state) = option' -l json -d 'Read the documents as JSON instead of XML'
complete -c qmcfg-lint -n 'test (__qmcfg_lint_state) != file' -l format -x -a '(__qmcfg_lint_formats)' -d 'The form of the findings'
complete -c qmcfg-lint -n 'test (__qmcfg_lint_state) = option' -l help -d 'Show the help and exit'
complete -c qmcfg-lint -n 'test (__qmcfg_lint_state) = option' -l version -d 'Show the version and exit'
complete -c qmcfg-lint -n __qmcfg_lint_document_here -k -a '(__qmcfg_lint_documents)'
