#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program (its first argument): runs it and records its exit
# code for the test in LEAFMARK_TEST_EXIT_FILE.
binary=$1
shift
"$binary" "$@"
code=$?
echo "$code" >"$LEAFMARK_TEST_EXIT_FILE"
exit "$code"
