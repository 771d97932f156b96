// Messaging profiles the user may act for, their pairing and the delegate tokens.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';

export default [
  ['GET', '/api/mobile/producer-delegations', (ctx) => {
    ctx.requireSession();
    return json(200, { delegations: ctx.store.data.delegations });
  }],
  ['POST', '/api/mobile/producer-delegations/:producerId/tokens/messenger.delegate', (ctx) => {
    ctx.requireSession();
    const { producerId } = ctx.params;
    const delegation = ctx.store.data.delegations.find((d) => d.producerId === producerId);
    if (!delegation || delegation.delegationEnabled !== true) {
      throw new HttpError(403, 'Für dieses Nachrichtenprofil besteht keine Delegation.');
    }
    return json(200, { producerId, scope: 'messenger.delegate', accessToken: randomToken(), expiresInSeconds: 300 });
  }],
  ['POST', '/api/mobile/producer-delegations/pairing-challenges/:producerId/:challengeId/redeem', (ctx) => {
    ctx.requireSession();
    const { producerId, challengeId } = ctx.params;
    const challenges = ctx.store.data.pairingChallenges;
    const index = challenges.findIndex((c) => c.producerId === producerId && c.challengeId === challengeId);
    if (index < 0) return json(200, { success: false, message: 'Die Verknüpfungsanfrage ist abgelaufen.' });
    const [challenge] = challenges.splice(index, 1);
    if (!ctx.store.data.delegations.some((d) => d.producerId === producerId)) {
      ctx.store.data.delegations.push({
        producerId,
        producerPseudo: challenge.producerPseudo ?? producerId,
        delegationEnabled: true,
        status: 'active',
        permissions: { canReadMessages: true, canSendMessages: true },
      });
    }
    return json(200, { success: true, message: 'Das Nachrichtenprofil wurde verknüpft.' });
  }],
];
