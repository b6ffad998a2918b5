# shellcheck shell=bash
# The private desktop library, at the path the end-to-end tests source it from:
# see tests/desktop/desktop.sh for its functions and variables.
# shellcheck source=SCRIPTDIR/../desktop/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../desktop/desktop.sh"
