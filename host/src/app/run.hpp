// The host's whole start-up, from the services to the running window.
#pragma once

namespace leafmark {

/// Starts Leafmark; returns only to fail, with the exit code 101 after the failure report.
int run();

}  // namespace leafmark
