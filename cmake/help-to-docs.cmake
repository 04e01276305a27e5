# Writes the manual page vexil-translate(1) and the bash completion of
# vexil-translate from the tool's own --help, so that both follow the
# options the tool has:
#   cmake -DTOOL=<vexil-translate> -DMAN_PAGE=<out.1> -DCOMPLETION=<out.bash>
#         -P help-to-docs.cmake
# The help is read as: a "usage: " line, a description up to the first
# heading, then sections under headings in capitals ending in ":", whose
# entries are "  NAME  TEXT" (NAME without two spaces in a row, then two
# spaces or more) and whose other lines are running text.
cmake_minimum_required(VERSION 3.20)
foreach(var TOOL MAN_PAGE COMPLETION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "help-to-docs.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help exited with ${status}")
endif()
execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE version_line RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --version exited with ${status}")
endif()
string(REGEX REPLACE "^.* version " "" version "${version_line}")

# Text for roff: backslashes and hyphens escaped, a leading dot or quote
# kept from being read as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(man ".TH VEXIL-TRANSLATE 1 \"\" \"vexil ${version}\" \"User Commands\"\n")
string(APPEND man ".SH NAME\nvexil\\-translate \\- translate programs in the vexil IR to C/C++\n")
set(options "")
set(value_options "")
set(state start)

# Lines one by one (string(FIND) rather than a list: help text may hold
# brackets and semicolons, which CMake lists do not keep).
string(APPEND help "\n")
while(NOT help STREQUAL "")
  string(FIND "${help}" "\n" end)
  string(SUBSTRING "${help}" 0 ${end} line)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${help}" ${next} -1 help)

  if(line MATCHES "^usage: ([^ ]+) ?(.*)$")
    roff_text(args "${CMAKE_MATCH_2}")
    string(APPEND man ".SH SYNOPSIS\n.B vexil\\-translate\n${args}\n.SH DESCRIPTION\n")
    set(state description)
  elseif(line STREQUAL "")
    if(state STREQUAL "description")
      string(APPEND man ".PP\n")
    endif()
  elseif(line MATCHES "^([A-Z][A-Z ]*[A-Z])( \\((.*)\\))?:$")
    string(APPEND man ".SH ${CMAKE_MATCH_1}\n")
    if(CMAKE_MATCH_3)
      roff_text(note "${CMAKE_MATCH_3}")
      string(APPEND man "(${note})\n")
    endif()
    set(state section)
  elseif(state STREQUAL "section" AND line MATCHES "^  ([^ ]+( [^ ]+)*)   *(.*)$")
    set(name "${CMAKE_MATCH_1}")
    roff_text(name_text "${name}")
    roff_text(description "${CMAKE_MATCH_3}")
    string(APPEND man ".TP\n.B ${name_text}\n${description}\n")
    # "-o <file>", "--file-id=<value>", "-h, --help": each spelling of the
    # option, and whether its value is the next word.
    string(REPLACE ", " ";" spellings "${name}")
    foreach(spelling IN LISTS spellings)
      if(spelling MATCHES "^(-[-A-Za-z0-9]+)(=?)(.*)$")
        if(CMAKE_MATCH_2)
          list(APPEND options "${CMAKE_MATCH_1}=")
        else()
          list(APPEND options "${CMAKE_MATCH_1}")
          if(CMAKE_MATCH_3)
            list(APPEND value_options "${CMAKE_MATCH_1}")
          endif()
        endif()
      endif()
    endforeach()
  else()
    string(STRIP "${line}" text)
    roff_text(text "${text}")
    string(APPEND man "${text}\n")
  endif()
endwhile()

if(options STREQUAL "")
  message(FATAL_ERROR "found no options in the --help of ${TOOL}")
endif()
file(WRITE ${MAN_PAGE} "${man}")

list(JOIN options " " option_words)
list(JOIN value_options "|" value_cases)
set(completion [=[# bash completion for vexil-translate, written from its --help.
_vexil_translate() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD - 1]}"
]=])
if(value_cases)
  string(APPEND completion "  case \"\$prev\" in
    ${value_cases})
      COMPREPLY=(\$(compgen -f -- \"\$cur\"))
      return
      ;;
  esac
")
endif()
string(APPEND completion "  if [[ \"\$cur\" == -* ]]; then
    COMPREPLY=(\$(compgen -W \"${option_words}\" -- \"\$cur\"))
    # An option that takes its value after '=' waits for it.
    if [[ \${#COMPREPLY[@]} == 1 && \${COMPREPLY[0]} == *= ]]; then compopt -o nospace 2>/dev/null; fi
  else
    COMPREPLY=(\$(compgen -f -- \"\$cur\"))
  fi
}
complete -o filenames -F _vexil_translate vexil-translate
")
file(WRITE ${COMPLETION} "${completion}")
