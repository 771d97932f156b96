-- Headlines the local service pushes through its component, handed here as an IQ so that the
-- service learns whether any session of the user took one: Prosody drops a headline for a user
-- with no available session without a word. Delivered as Prosody delivers a headline to a bare
-- JID: to every available resource of non-negative priority, from the realtime domain.
local st = require "util.stanza";
local jid_bare = require "util.jid".bare;

local xmlns = "urn:tavelo:local:push";

module:hook("iq-set/bare/" .. xmlns .. ":deliver", function(event)
	local origin, stanza = event.origin, event.stanza;
	local body = stanza.tags[1]:get_child_text("body");
	if not body then
		origin.send(st.error_reply(stanza, "modify", "bad-request", "The headline has no body."));
		return true;
	end
	local bare = jid_bare(stanza.attr.to);
	local user = prosody.bare_sessions[bare];
	local count = 0;
	if user then
		for _, session in pairs(user.sessions) do
			if session.presence and session.priority >= 0 then
				session.send(st.message({ type = "headline", from = module.host, to = bare }):tag("body"):text(body):up());
				count = count + 1;
			end
		end
	end
	if count == 0 then
		origin.send(st.error_reply(stanza, "cancel", "recipient-unavailable", "No session of the user is online."));
	else
		origin.send(st.reply(stanza):tag("deliver", { xmlns = xmlns, sessions = tostring(count) }));
	end
	return true;
end);
