#pragma once

#include "auth/desktop_auth_state.h"
#include "automation/automation_state.h"
#include "call_diagnostics/call_diagnostics.h"
#include "documents/documents_connector_state.h"
#include "push/push_state.h"
#include "uploads/pending_upload_state.h"
#include "workspaces/workspace_lease_state.h"

namespace tavelo {

// The six state objects, created once in this order and never replaced; reset operations
// clear their contents in place.
struct AppStates {
  auth::DesktopAuthState auth;
  automation::AutomationState automation;
  call_diagnostics::CallDiagnostics diagnostics =
      call_diagnostics::CallDiagnostics::from_environment();
  uploads::PendingUploadState uploads;
  documents::DocumentsConnectorState documents;
  workspaces::WorkspaceLeaseState workspaces;
  // Not one of the six: the notifier and its click queue, installed by the shell at start-up.
  push::PushState push;
};

}  // namespace tavelo
