# Makes the user documents' DOS text from their Markdown, the one source of both: the
# palmtop's KAMBIO.DOC and the Windows ZIP's README.TXT. Run as a script:
#   cmake -DINPUTS=docs/GUIDE.md,docs/REFERENCE.md -DOUTPUT=KAMBIO.DOC -P plaintext.cmake
# Headings become capitals underlined with = (#) or - (##), links their text, code and
# emphasis marks go, code blocks are indented two columns (fewer when a line would pass
# 79), the few typographic characters become ASCII, and every line ends with CR LF.
# The Markdown is written in lines of at most 78 columns, so that the text fits the
# palmtop's 80-column screen.
cmake_minimum_required(VERSION 3.20)

set(all "")
string(REPLACE "," ";" inputs "${INPUTS}")   # (a | or ; would reach a shell)
foreach(input IN LISTS inputs)
  file(READ "${input}" markdown)
  string(APPEND all "${markdown}\n")
endforeach()

# CMake's lists split at semicolons and keep bracketed runs whole: both are guarded while
# the text is a list of its lines.
string(REPLACE ";" "@SEMICOLON@" all "${all}")
string(REPLACE "[" "@OPEN@" all "${all}")
string(REPLACE "]" "@CLOSE@" all "${all}")
string(REPLACE "\\" "@BACKSLASH@" all "${all}")
string(REPLACE "\n" ";" lines "${all}")

set(out "")
list(POP_BACK lines)   # the empty piece after the last line end
foreach(line IN LISTS lines)
  # Links keep their text; code and emphasis marks go.
  string(REGEX REPLACE "@OPEN@([^@]*)@CLOSE@\\(([^)]*)\\)" "\\1" line "${line}")
  string(REPLACE "`" "" line "${line}")
  string(REPLACE "**" "" line "${line}")
  string(REPLACE "×" "x" line "${line}")
  string(REPLACE "÷" "/" line "${line}")
  string(REPLACE "—" "-" line "${line}")
  string(REPLACE "’" "'" line "${line}")
  if(line MATCHES "^# (.*)$")
    string(TOUPPER "${CMAKE_MATCH_1}" title)
    string(LENGTH "${title}" length)
    string(REPEAT "=" ${length} rule)
    list(APPEND out "${title}" "${rule}")
  elseif(line MATCHES "^## (.*)$")
    set(title "${CMAKE_MATCH_1}")
    string(LENGTH "${title}" length)
    string(REPEAT "-" ${length} rule)
    list(APPEND out "" "${title}" "${rule}")
  elseif(line MATCHES "^###+ (.*)$")
    list(APPEND out "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    (.*)$")
    # A code block, two columns in, or fewer when the line would not fit.
    set(code "  ${CMAKE_MATCH_1}")
    string(REPLACE "@BACKSLASH@" "\\" plain "${code}")
    string(LENGTH "${plain}" length)
    while(length GREATER 79 AND code MATCHES "^ (.*)$")
      set(code "${CMAKE_MATCH_1}")
      math(EXPR length "${length} - 1")
    endwhile()
    list(APPEND out "${code}")
  else()
    list(APPEND out "${line}")
  endif()
endforeach()

string(REPLACE ";" "\r\n" text "${out}")
string(REPLACE "@SEMICOLON@" ";" text "${text}")
string(REPLACE "@OPEN@" "[" text "${text}")
string(REPLACE "@CLOSE@" "]" text "${text}")
string(REPLACE "@BACKSLASH@" "\\" text "${text}")
file(WRITE "${OUTPUT}" "${text}\r\n")
