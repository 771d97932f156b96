#pragma once

#include "config/app_config.h"
#include "config/application_context.h"

namespace tavelo::shell {

// The compiled-in application context: start-up builds it on the context thread and moves it
// whole into the shell.
using ApplicationContext = config::ApplicationContext;

}  // namespace tavelo::shell
