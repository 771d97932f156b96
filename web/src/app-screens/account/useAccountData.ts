import { useCallback, useEffect, useRef, useState } from "react";
import type { Dispatch, SetStateAction } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { AccountSummary, ProfileRecord, ServiceAnswer } from "../../shared/personalApi/records";
import type { DesktopSession } from "../../shared/session/desktopAuth";
import { isProfileDirty, profileFromSession } from "./accountModel";

export interface AccountData {
  profile: ProfileRecord;
  setProfile: Dispatch<SetStateAction<ProfileRecord>>;
  savedProfile: ProfileRecord;
  setSavedProfile: (profile: ProfileRecord) => void;
  savedAt: Date | null;
  setSavedAt: (at: Date) => void;
  summary: AccountSummary | null;
  setSummary: (update: (summary: AccountSummary | null) => AccountSummary | null) => void;
  notice: string;
  error: string;
  setNotice: (notice: string) => void;
  setError: (error: string) => void;
  // Runs one account change with the pages' shared notice and error; answers whether it succeeded.
  runChange: (change: () => Promise<ServiceAnswer>) => Promise<boolean>;
  reloadSummary: () => Promise<void>;
  reloadProfile: () => Promise<ProfileRecord | null>;
  newsletter: boolean;
  setNewsletter: (on: boolean) => void;
  missingYou: boolean;
  setMissingYou: (on: boolean) => void;
  notificationPhone: string;
  setNotificationPhone: (phone: string) => void;
}

export function answerMessage(answer: unknown): string {
  const message = answer && typeof answer === "object" ? (answer as ServiceAnswer).message : undefined;
  return typeof message === "string" ? message : "";
}

export function useAccountData(api: PersonalApiClient, session?: DesktopSession): AccountData {
  const { t } = useLocale();
  const [initial] = useState(() => profileFromSession(session));
  const [profile, setProfile] = useState(initial);
  const [savedProfile, setSavedProfile] = useState(initial);
  const [savedAt, setSavedAt] = useState<Date | null>(null);
  const [summary, setSummaryState] = useState<AccountSummary | null>(null);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const [newsletter, setNewsletter] = useState(false);
  const [missingYou, setMissingYou] = useState(false);
  const [notificationPhone, setNotificationPhone] = useState("");
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    Promise.all([api.getProfile(), api.getAccountSummary()])
      .then(([loadedProfile, loadedSummary]) => {
        if (!mounted.current) return;
        // What the user typed before the answer stays; it is now unsaved against the answer.
        setProfile((edited) => (isProfileDirty(edited, initial) ? edited : loadedProfile));
        setSavedProfile(loadedProfile);
        setSummaryState(loadedSummary);
      })
      .catch((failure) => {
        if (mounted.current) setError(errorText(failure));
      });
    return () => {
      mounted.current = false;
    };
  }, [api, initial]);

  // The contact preferences start from the account each time another account is loaded; only a
  // different account resets what the user is editing.
  const summaryAccount = summary ? `loaded:${summary.userId ?? ""}` : null;
  const [preferencesAccount, setPreferencesAccount] = useState<string | null>(null);
  if (summary && summaryAccount !== preferencesAccount) {
    setPreferencesAccount(summaryAccount);
    setNewsletter(summary.newsletterEnabled === true);
    setMissingYou(summary.missingYouEnabled === true);
    setNotificationPhone(typeof summary.notificationPhoneNumber === "string" ? summary.notificationPhoneNumber : "");
  }

  const reloadSummary = useCallback(async () => {
    try {
      const loaded = await api.getAccountSummary();
      if (mounted.current) setSummaryState(loaded);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
  }, [api]);

  const reloadProfile = useCallback(async () => {
    try {
      const loaded = await api.getProfile();
      if (mounted.current) setSavedProfile(loaded);
      return loaded;
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
      return null;
    }
  }, [api]);

  const changeSaved = t("Änderung gespeichert.", "Change saved.", "Cambio guardado.");
  const runChange = useCallback(
    async (change: () => Promise<ServiceAnswer>) => {
      setNotice("");
      setError("");
      let answer: ServiceAnswer;
      try {
        answer = await change();
      } catch (failure) {
        if (mounted.current) setError(errorText(failure));
        return false;
      }
      if (mounted.current) setNotice(answerMessage(answer) || changeSaved);
      await reloadSummary();
      return true;
    },
    [reloadSummary, changeSaved],
  );

  return {
    profile,
    setProfile,
    savedProfile,
    setSavedProfile,
    savedAt,
    setSavedAt,
    summary,
    setSummary: setSummaryState,
    notice,
    error,
    setNotice,
    setError,
    runChange,
    reloadSummary,
    reloadProfile,
    newsletter,
    setNewsletter,
    missingYou,
    setMissingYou,
    notificationPhone,
    setNotificationPhone,
  };
}
