#!/usr/bin/env bash
# A notification server that reads markup gets the body escaped; the title
# is the product name.
source "$(dirname "$0")/lib.sh"

accept_terms
export NOTIFY_STUB_CAPS=body,body-markup
start_notification_stub
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
grep -q '"summary": "Vantle", "body": "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"' "$NOTES" ||
  fail "body not escaped: $(grep Tom "$NOTES")"
echo "desktop notification markup: passed"
