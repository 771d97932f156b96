// Tolerant readers of service JSON: a field of the wrong type reads as missing.
import type { JsonObject } from "./records";

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function objectOf(value: unknown): JsonObject {
  return isObject(value) ? value : {};
}

export function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function optionalText(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

export function optionalNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

export function optionalBoolean(value: unknown): boolean | undefined {
  return typeof value === "boolean" ? value : undefined;
}

export function count(value: unknown): number {
  return optionalNumber(value) ?? 0;
}

export function objects(value: unknown): JsonObject[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

// The first text that is not empty, else the fallback.
export function firstText(values: unknown[], fallback = ""): string {
  for (const value of values) {
    if (typeof value === "string" && value !== "") return value;
  }
  return fallback;
}

function timeOf(value: unknown): Date | null {
  if (typeof value !== "string" && typeof value !== "number") return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function timestampOf(value: unknown): number | null {
  return timeOf(value)?.getTime() ?? null;
}

// Made once: every poll formats the time of each listed message, and a formatter costs far
// more to make than to use.
const timeOfDayFormat = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

// Two-digit hour and minute in the runtime's default locale; empty when not a valid date.
export function localTimeOfDay(value: unknown): string {
  const date = timeOf(value);
  return date ? timeOfDayFormat.format(date) : "";
}

export function newUuid(): string {
  return globalThis.crypto.randomUUID();
}

export function compactUuid(): string {
  return newUuid().replace(/-/g, "");
}
