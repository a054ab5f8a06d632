// The page's built files compiled into the program (generated when the program is built).
#pragma once

#include "core/context.hpp"

namespace leafmark {

EmbeddedFiles embedded_files();

}  // namespace leafmark
