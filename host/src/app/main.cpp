// The desktop program's entry: everything happens in `run`.
#include "app/run.hpp"

namespace {

int app_main() { return leafmark::run(); }

}  // namespace

int main() { return app_main(); }
