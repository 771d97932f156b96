// The package ships no types; xmppClient.ts types what is used of it.
declare module "@xmpp/client";
