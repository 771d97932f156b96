#pragma once

// Everything the local automation server needs from the protocol.
#include "tavelo/automation_protocol/api_call.h"
#include "tavelo/automation_protocol/capability.h"
#include "tavelo/automation_protocol/connection_credential.h"
#include "tavelo/automation_protocol/drafts.h"
#include "tavelo/automation_protocol/enumerations.h"
#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/operation.h"
#include "tavelo/automation_protocol/page.h"
#include "tavelo/automation_protocol/request.h"
#include "tavelo/automation_protocol/response.h"
#include "tavelo/automation_protocol/rules.h"
