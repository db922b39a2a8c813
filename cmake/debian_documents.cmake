# The two documents every Debian package carries in /usr/share/doc/PACKAGE, made from the
# project's own at configure time: the changelog, in the form dpkg-parsechangelog and lintian
# read, from CHANGELOG.md; and the copyright file, in the machine-readable format, from LICENSE.

# Markdown text can hold characters that CMake's lists take for their own; they stand in for
# themselves under other names while the lines are handled one by one.

# vantrel_text_lines(TEXT OUT): TEXT cut into a list of lines, escaped as above.
function(vantrel_text_lines text out)
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "[" "@OPENBRACKET@" text "${text}")
  string(REPLACE "]" "@CLOSEBRACKET@" text "${text}")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# vantrel_unescape(VARIABLE): the characters back in the variable's text.
function(vantrel_unescape variable)
  set(text "${${variable}}")
  string(REPLACE "@SEMICOLON@" ";" text "${text}")
  string(REPLACE "@OPENBRACKET@" "[" text "${text}")
  string(REPLACE "@CLOSEBRACKET@" "]" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# vantrel_changelog_date(YEAR MONTH DAY OUT): the date as a changelog's trailer gives it, such
# as "Thu, 24 Dec 2026 00:00:00 +0000". The day of the week is computed (Sakamoto's method):
# lintian checks that it fits the date.
function(vantrel_changelog_date year month day out)
  math(EXPR month "${month}")  # "08" is 8
  math(EXPR day "${day}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# vantrel_debian_changelog(MARKDOWN TARGET MAINTAINER): each "## VERSION (YYYY-MM-DD)" section of
# MARKDOWN becomes one entry of the changelog, signed by MAINTAINER with that date. Within a
# section a "- " item becomes a "  * " item, its indented continuation lines stay with it, and
# any other line is kept, indented as a changelog's lines must be. What comes before the first
# section (the title and the introduction) is left out.
function(vantrel_debian_changelog markdown target maintainer)
  file(READ ${markdown} text)
  vantrel_text_lines("${text}" lines)
  set(changelog "")
  set(entry "")
  set(signature "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      set(version ${CMAKE_MATCH_1})
      vantrel_changelog_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
      if(NOT signature STREQUAL "")
        string(REGEX REPLACE "\n+$" "\n" entry "${entry}")
        string(APPEND changelog "${entry}\n${signature}\n\n")
      endif()
      set(entry "${PROJECT_NAME} (${version}) unstable; urgency=medium\n")
      set(signature " -- ${maintainer}  ${date}")
    elseif(line MATCHES "^## ")
      message(FATAL_ERROR "${markdown}: '${line}' is no '## VERSION (YYYY-MM-DD)' heading")
    elseif(signature STREQUAL "")
      # The title and the introduction.
    elseif(line STREQUAL "")
      string(APPEND entry "\n")
    elseif(line MATCHES "^- (.*)$")
      string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND entry "    ${CMAKE_MATCH_1}\n")
    else()
      string(APPEND entry "  ${line}\n")
    endif()
  endforeach()
  if(signature STREQUAL "")
    message(FATAL_ERROR "${markdown} has no '## VERSION (YYYY-MM-DD)' section")
  endif()
  string(REGEX REPLACE "\n+$" "\n" entry "${entry}")
  string(APPEND changelog "${entry}\n${signature}\n")
  vantrel_unescape(changelog)
  file(WRITE ${target} "${changelog}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${markdown})
endfunction()

# vantrel_debian_copyright(LICENSE TARGET): the machine-readable copyright file for the whole
# package, under the license that LICENSE holds: its notice line gives the Copyright field, and
# its text (after the title and the notice) the License field's body, each line indented by a
# space and an empty line written as " .". The MIT License's Debian name is Expat.
function(vantrel_debian_copyright license target)
  file(READ ${license} text)
  vantrel_text_lines("${text}" lines)
  list(GET lines 0 title)
  if(NOT title STREQUAL "MIT License")
    message(FATAL_ERROR "${license} does not begin with 'MIT License'")
  endif()
  set(notice "")
  set(body "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(notice ${CMAKE_MATCH_1})
    elseif(line STREQUAL title)
    elseif(notice STREQUAL "")
      # The empty line between the title and the notice.
    elseif(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endforeach()
  if(notice STREQUAL "")
    message(FATAL_ERROR "${license} has no 'Copyright (c) ...' line")
  endif()
  string(REGEX REPLACE "^ \\.\n" "" body "${body}")
  set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  string(APPEND copyright "Upstream-Name: ${PROJECT_NAME}\n\n")
  string(APPEND copyright "Files: *\nCopyright: ${notice}\nLicense: Expat\n${body}")
  vantrel_unescape(copyright)
  file(WRITE ${target} "${copyright}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
endfunction()
