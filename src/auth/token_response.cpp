/*
 * Reads a token reply in either of its two shapes by turning the array form into the object form,
 * so that one record reader checks both.
 */
#include "auth/token_response.h"

#include "json/value_reader.h"

namespace tavelo::auth {

Result<TokenResponse> read_token_response(const Json& value) {
  Json object = value;
  if (value.is_array()) {
    if (value.size() != 4) {
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected struct TokenResponse with 4 elements");
    }
    // The position decides the member: ["a", "r", 3600, null] becomes accessToken "a",
    // refreshToken "r", expiresInSeconds 3600 and a null session.
    object = Json{{"accessToken", value[0]},
                  {"refreshToken", value[1]},
                  {"expiresInSeconds", value[2]},
                  {"session", value[3]}};
  }
  TokenResponse response;
  json::RecordReader reader(object, "TokenResponse");
  reader.required("accessToken", response.access_token)
      .required("refreshToken", response.refresh_token)
      .required("expiresInSeconds", response.expires_in_seconds)
      .required("session", response.session);
  return reader.finish(std::move(response));
}

}  // namespace tavelo::auth
