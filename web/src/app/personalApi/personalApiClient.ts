import { apiRequest } from "../apiRequest";
import { invokeCommand } from "../bridge";
import { discardStagedUpload } from "../clipboardStaging";
import { ApiPaths } from "./apiPaths";
import type {
  AccountSummary,
  DeletionStatus,
  JsonObject,
  NativePushPreferences,
  NativePushRegistrationResult,
  ProfileRecord,
  ServiceAnswer,
  StagedFile,
} from "./records";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function withoutAt(pseudo: string): string {
  return pseudo.replace(/^@/, "");
}

function profileOf(account: JsonObject): ProfileRecord {
  const pseudo = withoutAt(text(account.pseudo));
  return {
    displayName: text(account.pseudo),
    pseudo: pseudo ? `@${pseudo}` : "",
    avatarUrl: text(account.avatarUrl),
    email: text(account.email),
    primaryPhoneNumber: text(account.primaryPhoneNumber),
    requiresProfileCompletion: account.requiresProfileCompletion === true,
  };
}

// The one object through which the personal screens reach the mobile backend.
export class PersonalApiClient {
  // Account

  async getProfile(): Promise<ProfileRecord> {
    return profileOf(await apiRequest<JsonObject>({ method: "GET", path: ApiPaths.account() }));
  }

  async saveProfile(profile: ProfileRecord): Promise<ProfileRecord> {
    const stored = await apiRequest<JsonObject>({ method: "GET", path: ApiPaths.account() });
    const pseudo = withoutAt(profile.pseudo).trim();
    if (pseudo && pseudo !== withoutAt(text(stored.pseudo))) {
      await apiRequest({ method: "PATCH", path: ApiPaths.accountPseudo(), body: { pseudo } });
    }
    const email = profile.email.trim();
    if (email && email !== text(stored.email)) {
      await apiRequest({ method: "PATCH", path: ApiPaths.accountEmail(), body: { email } });
    }
    return this.getProfile();
  }

  updateProfileAvatar(imageId: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "PATCH", path: ApiPaths.accountAvatar(), body: { imageId } });
  }

  deleteProfileAvatar(): Promise<ServiceAnswer> {
    return apiRequest({ method: "DELETE", path: ApiPaths.accountAvatar() });
  }

  async getAccountSummary(): Promise<AccountSummary> {
    const account = await apiRequest<JsonObject>({ method: "GET", path: ApiPaths.account() });
    return {
      ...account,
      avatarUrl: text(account.avatarUrl),
      linkedAuthMethods: Array.isArray(account.linkedAuthMethods) ? account.linkedAuthMethods : [],
    } as AccountSummary;
  }

  updatePassword(password: string, passwordRepeat: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "PATCH", path: ApiPaths.accountPassword(), body: { password, passwordRepeat } });
  }

  updateAccountPreferences(newsletterEnabled: boolean, missingYouEnabled: boolean): Promise<ServiceAnswer> {
    return apiRequest({
      method: "PATCH",
      path: ApiPaths.accountPreferences(),
      body: { newsletterEnabled, missingYouEnabled },
    });
  }

  updateNotificationPhone(phone: string): Promise<ServiceAnswer> {
    return apiRequest({
      method: "PATCH",
      path: ApiPaths.accountNotificationPhone(),
      body: { notificationPhoneNumber: phone },
    });
  }

  unlinkAuthMethod(provider: string, value: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "DELETE", path: ApiPaths.accountMethods(), body: { provider, value } });
  }

  startEmailLink(email: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountEmailStart(), body: { email } });
  }

  verifyEmailLink(email: string, code: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountEmailVerify(), body: { email, code } });
  }

  startPhoneLink(phoneNumber: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountPhoneStart(), body: { phoneNumber } });
  }

  verifyPhoneLink(phoneNumber: string, code: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountPhoneVerify(), body: { phoneNumber, code } });
  }

  redeemProducerPairingChallenge(producerId: string, challengeId: string): Promise<ServiceAnswer> {
    return apiRequest({
      method: "POST",
      path: ApiPaths.producerPairingRedeem(producerId, challengeId),
      body: {},
    });
  }

  async deleteMessageImage(imageId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.messengerImage(imageId) });
  }

  // Native commands called directly, without sync tracking

  pickMessageImage(): Promise<StagedFile | null> {
    return invokeCommand("tavelo_pick_messenger_image");
  }

  // Uploads a staged picture as a message image; the staged upload is dropped on failure.
  async uploadMessageImage(input: StagedFile): Promise<{ id: string; kind: "image"; media: JsonObject }> {
    if (!input.uploadToken) throw new Error("Das ausgewählte Bild ist nicht mehr verfügbar.");
    try {
      const answer = await invokeCommand<ServiceAnswer & { media?: JsonObject }>("tavelo_upload_messenger_image", {
        request: { uploadToken: input.uploadToken },
      });
      if (answer.success !== true) throw new Error(answer.message || "Bild konnte nicht hochgeladen werden.");
      const media = answer.media ?? {};
      return { id: text(media.mediaId), kind: "image", media };
    } catch (failure) {
      await discardStagedUpload(input.uploadToken).catch(() => {});
      throw failure;
    }
  }

  deleteAccountSecurely(): Promise<DeletionStatus> {
    return invokeCommand("tavelo_delete_account");
  }

  getAccountDeletionStatus(): Promise<DeletionStatus | null> {
    return invokeCommand("tavelo_account_deletion_status");
  }

  registerNativePush(): Promise<NativePushRegistrationResult> {
    return invokeCommand("tavelo_register_native_push");
  }

  getNativePushPreferences(): Promise<NativePushPreferences> {
    return invokeCommand("tavelo_get_native_push_preferences");
  }

  updateNativePushPreferences(enabled: boolean): Promise<NativePushPreferences> {
    return invokeCommand("tavelo_update_native_push_preferences", {
      request: { messagePreviewEnabled: enabled },
    });
  }
}

const client = new PersonalApiClient();

// Inside and outside the shell the screens share the same client.
export function usePersonalApi(): PersonalApiClient {
  return client;
}
