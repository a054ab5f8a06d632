#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it and records its exit code for the test.
"$LEAFMARK_TEST_BINARY" "$@"
code=$?
echo "$code" >"$LEAFMARK_TEST_EXIT_FILE"
exit "$code"
