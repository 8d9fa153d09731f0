# fish completion for qmcfg
#
# The options in both forms that the program takes alike (-name and
# --name), with descriptions, and the document to read: documents of the
# form that will be read (*.xml, or *.json after -json) come first among
# the files, since a document may be named anything. Options stand before
# the file name: none is offered after the first argument that is not one,
# after a lone "-" or after "--". After -validate a device ID is expected,
# inline (-validate=ID) or as the next word: nothing is offered there, since
# none can be guessed.

# What the word being completed is: "option" while options may still come,
# "value" where it is the value of -validate given as a word of its own,
# "file" once the options have ended.
function __qmcfg_state
    set -l words (commandline -opc)
    set -e words[1]
    set -l state option
    for word in $words
        if test $state = value
            set state option
            continue
        end
        switch $word
            case -validate --validate
                set state value
            case - --
                set state file
                break
            case '-*'
            case '*'
                set state file
                break
        end
    end
    echo $state
end

# Whether the word being completed may be a document: once the options
# have ended, or while they may still come if it does not begin with a dash
# (the program would take it for an option).
function __qmcfg_document_here
    switch (__qmcfg_state)
        case file
            return 0
        case option
            not string match -q -- '-*' (commandline -ct)
        case '*'
            return 1
    end
end

# The files, documents of the form that will be read first; before the
# options have ended none whose name begins with a dash.
function __qmcfg_documents
    set -l files
    if string match -qr -- '^--?json(=(1|t|T|TRUE|true|True))?$' (commandline -opc)
        set files (__fish_complete_suffix .json)
    else
        set files (__fish_complete_suffix .xml)
    end
    if test (__qmcfg_state) = option
        string match -v -- '-*' $files
    else
        string join \n -- $files
    end
end

complete -c qmcfg -f
complete -c qmcfg -n 'test (__qmcfg_state) = option' -o print-config -l print-config -d 'Print the document in canonical XML'
complete -c qmcfg -n 'test (__qmcfg_state) = option' -o print-devices -l print-devices -d 'List the devices, then those found only in folders'
complete -c qmcfg -n 'test (__qmcfg_state) = option' -o print-folders -l print-folders -d 'List the folders with the devices they are shared with'
complete -c qmcfg -n 'test (__qmcfg_state) = option' -o json -l json -d 'Read the input as JSON instead of XML'
complete -c qmcfg -n 'test (__qmcfg_state) = option' -o validate -l validate -x -d 'Load the document as the daemon running as this device would'
complete -c qmcfg -n 'test (__qmcfg_state) = option' -o version -l version -d 'Print the configuration revision understood and the library version'
complete -c qmcfg -n 'test (__qmcfg_state) = option' -s h -o help -l help -d 'Print the usage text'
complete -c qmcfg -n __qmcfg_document_here -k -a '(__qmcfg_documents)'
