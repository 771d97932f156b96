-- Passwords issued by the local service for one realtime session: the lower-case hex
-- HMAC-SHA256 of "<user name>:<window>" under the shared secret, where a window is five
-- minutes of Unix time. A password is good in the window it was issued in and the next, so a
-- session lives five to ten minutes; nothing is stored.
local new_sasl = require "util.sasl".new;
local hashes = require "util.hashes";
local hex = require "util.hex";

local secret = module:get_option_string("tavelo_realtime_secret");
assert(secret and #secret >= 32, "tavelo_realtime_secret is not set");
local window_seconds = 300;

local function password_for(username, window)
	return hex.encode(hashes.hmac_sha256(secret, username .. ":" .. tostring(window)));
end

local provider = { name = "tavelo_hmac" };

function provider.test_password(username, password)
	if type(password) ~= "string" or #password ~= 64 then return nil, "Auth failed."; end
	local now = math.floor(os.time() / window_seconds);
	for window = now - 1, now do
		if hashes.equals(password_for(username, window), password) then return true; end
	end
	return nil, "Auth failed.";
end

function provider.user_exists() return true; end
function provider.get_password() return nil, "Passwords are not stored."; end
function provider.set_password() return nil, "Passwords are issued by the service."; end
function provider.create_user() return nil, "Accounts are issued by the service."; end
function provider.delete_user() return nil, "Accounts are issued by the service."; end
function provider.users() return function() return nil; end; end

function provider.get_sasl_handler()
	return new_sasl(module.host, {
		plain_test = function(_, username, password)
			return provider.test_password(username, password), true;
		end,
	});
end

module:provides("auth", provider);
