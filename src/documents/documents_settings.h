#pragma once

#include <string>

namespace tavelo::documents {

// Where the documents service and its download bucket live: deployment settings with
// compiled-in defaults. Tests keep them and reach a local server through the test transport.
struct DocumentsSettings {
  // https origin of the documents service: scheme and host, no path, no trailing "/".
  std::string service_origin = "https://documents.fenro.cloud";
  // Presigned document downloads come from this bucket of this object-storage provider.
  std::string document_vault_bucket = "tavelo-document-vault";
  std::string object_storage_domain = "amazonaws.com";
};

}  // namespace tavelo::documents
