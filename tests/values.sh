# shellcheck shell=bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The values the shell tests and benchmarks share with the program, each read
# from its one home, sourced from anywhere (a build tree is not needed):
#   test_version      the program's version, the top CMakeLists.txt's
#                     project(VERSION)
#   test_main_title   the main window's title (ui/Titles.h's WindowTitle)
#   test_stake_title  the stake dialog's title (ui/Titles.h's StakeTitle)
#   test_clock        the wall clock the programs on a private desktop stand
#                     still at (tests/desktop/fixed_clock.cpp), with a
#                     fraction of a second, and test_clock_seconds, without

_values_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The text of the constant $1 in ui/Titles.h.
_values_title() {
    sed -n "s/^inline constexpr const char\* $1 = \"\(.*\)\";\$/\1/p" "$_values_root/ui/Titles.h"
}

test_version=$(sed -n 's/^project(Tambrel VERSION \([0-9.]*\) .*/\1/p' "$_values_root/CMakeLists.txt")
test_main_title=$(_values_title WindowTitle)
test_stake_title=$(_values_title StakeTitle)
test_clock_seconds=1797942896
test_clock=$test_clock_seconds.789

for _values_name in test_version test_main_title test_stake_title; do
    [[ -n ${!_values_name} ]] || {
        echo "tests/values.sh: cannot read $_values_name from the sources" >&2
        return 1
    }
done
unset _values_name
