# Bash completion for corvik: its commands, each command's options, the fields of add and
# set (and the choices of SWITCH and LINKS), and the descriptions of the schemes in the folder
# worked in, that of -C DIR or the current one, as `corvik list` prints them.
#
# Installed as share/bash-completion/completions/corvik, where bash-completion loads it the
# first time corvik is completed; it needs nothing of bash-completion's own functions.

# The descriptions of the schemes of folder $2 ("" for the current one), by program $1.
_corvik_descriptions() {
  local -a where=()
  [[ -n $2 ]] && where=(-C "$2")
  "$1" "${where[@]}" list 2>/dev/null </dev/null | while IFS=$'\t' read -r description _; do
    printf '%s\n' "$description"
  done
}

_corvik() {
  local commands="page list show add set remove export import prune help"
  local fields="DESCRIPTION SWITCH FILENAME TITLE BGCOLOR TEXT LINK ALINK VLINK BGIMAGE BORDER
    CELLPADDING CELLSPACING TBGCOLOR TBCOLOR WIDTH HEIGHT ACROSS DOWN LINKS URL PATH MASK"
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
  local folder="" command="" i=1
  COMPREPLY=()

  # Corvik's own options, up to the command.
  while ((i < COMP_CWORD)); do
    case ${COMP_WORDS[i]} in
      -C) folder=${COMP_WORDS[i + 1]}; ((i += 2)) ;;
      -C*) folder=${COMP_WORDS[i]#-C}; ((i++)) ;;
      -h | --help | -V | --version) return 0 ;;  # nothing may follow them
      -*) ((i++)) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  # The folder as the shell will give it: quotes and a leading ~ taken as it takes them.
  folder=${folder#[\"\']}
  folder=${folder%[\"\']}
  folder=${folder//\\ / }
  [[ $folder == "~" || $folder == "~/"* ]] && folder=$HOME${folder#\~}

  if [[ -z $command ]]; then
    if ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == -C ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    elif [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "-C -h --help -V --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    fi
    return 0
  fi

  # The command's arguments before the word completed: a FIELD=VALUE that the shell split at
  # its "=" is one argument again; options do not count.
  local -a arguments=()
  local word j every=0
  for ((j = i + 1; j < COMP_CWORD; j++)); do
    word=${COMP_WORDS[j]}
    [[ $word == --all ]] && every=1  # page --all: in place of a description
    if [[ $word == "=" || ${COMP_WORDS[j - 1]} == "=" ]] && ((${#arguments[@]} > 0)); then
      arguments[-1]+=$word
    elif [[ $word != -* ]]; then
      arguments+=("$word")
    fi
  done

  # A value after FIELD=: the choices of a choice field, nothing for the others.
  local field="" value=""
  if [[ $cur == "=" ]]; then
    field=${COMP_WORDS[COMP_CWORD - 1]}
  elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == "=" ]]; then
    field=${COMP_WORDS[COMP_CWORD - 2]} value=$cur
  elif [[ $cur == *=* ]]; then  # "=" is not a word break here
    field=${cur%%=*} value=${cur#*=}
  fi
  if [[ -n $field ]]; then
    local choices=""
    case ${field^^} in
      SWITCH) choices="Create NoCreate" ;;
      LINKS) choices="YES NO" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$choices" -- "$value")
    [[ $cur == *=* && $cur != "=" ]] && COMPREPLY=("${COMPREPLY[@]/#/$field=}")
    return 0
  fi

  local options=""
  case $command in
    page) options="--thumbnails --html5 --exact --all --dry-run" ;;
    list | export) options="--json" ;;
    show) options="--exact --json" ;;
    import) options="--replace" ;;
    prune) options="--dry-run" ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
    return 0
  fi

  local n=${#arguments[@]}
  case $command in
    page | show | set | remove)
      if ((n == 0 && !every)); then
        # A description as the shell reads it: quotes and backslashes are not part of it.
        local wanted=${cur#[\"\']} description
        wanted=${wanted//\\/}
        local nocase=0
        shopt -q nocasematch && nocase=1
        shopt -s nocasematch
        while IFS= read -r description; do
          [[ $description == "$wanted"* ]] && COMPREPLY+=("$description")
        done < <(_corvik_descriptions "$program" "$folder")
        ((nocase)) || shopt -u nocasematch
        compopt -o filenames 2>/dev/null  # so that readline quotes the blanks in them
      elif [[ $command == set ]]; then
        compopt -o nospace 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -W "$fields" -S = -- "${cur^^}")
      fi
      ;;
    add)
      if ((n > 0)); then
        compopt -o nospace 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -W "${fields/DESCRIPTION /}" -S = -- "${cur^^}")
      fi
      ;;
    import)
      if ((n == 0)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur"; [[ -z $cur || $cur == - ]] && echo -)
      fi
      ;;
    help)
      ((n == 0)) && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
      ;;
  esac
  return 0
}

complete -F _corvik corvik
