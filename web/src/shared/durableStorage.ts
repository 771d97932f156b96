// Storage for what the window shows as kept: an IndexedDB transaction with strict durability
// completes only once its write is flushed to disk, where local storage writes lazily, seconds
// later, and a killed program loses what it held.
import { readStored, removeStored } from "./storage";

export const DURABLE_UNAVAILABLE = "durable_storage_unavailable";

const unavailable = () => new Error(DURABLE_UNAVAILABLE);

// `fail` makes the error of a store that cannot be used, in the caller's own words.
export function openDurableDatabase(
  name: string,
  version: number,
  upgrade: (db: IDBDatabase) => void,
  fail: () => Error = unavailable,
): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      if (typeof indexedDB === "undefined" || !indexedDB) throw fail();
      request = indexedDB.open(name, version);
    } catch {
      reject(fail());
      return;
    }
    request.onupgradeneeded = () => upgrade(request.result);
    request.onblocked = () => reject(fail());
    request.onerror = () => reject(fail());
    request.onsuccess = () => resolve(request.result);
  });
}

// One read-write transaction: `read` asks, `write` puts or deletes from its answer and returns
// the outcome, which resolves once the transaction is on disk. A failure of `write` aborts the
// transaction and is passed on as it is; a failed read or write rejects as unavailable.
export function writeDurably<T>(
  db: IDBDatabase,
  storeName: string,
  read: (store: IDBObjectStore) => IDBRequest,
  write: (answer: unknown, store: IDBObjectStore) => T,
  fail: () => Error = unavailable,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let transaction: IDBTransaction;
    try {
      transaction = db.transaction(storeName, "readwrite", { durability: "strict" });
    } catch {
      reject(fail());
      return;
    }
    let writeFailure: { failure: unknown } | null = null;
    let outcome: T;
    const store = transaction.objectStore(storeName);
    const request = read(store);
    request.onsuccess = () => {
      try {
        outcome = write(request.result, store);
      } catch (failure) {
        writeFailure = { failure };
        transaction.abort();
      }
    };
    transaction.oncomplete = () => resolve(outcome);
    // A failed read or write aborts the whole transaction (nothing is prevented), so it never
    // completes as if it had succeeded.
    transaction.onabort = () => reject(writeFailure ? writeFailure.failure : fail());
  });
}

const RECORDS_DATABASE = "tavelo.desktop.records.v1";
const RECORDS_STORE = "records";
let records: Promise<IDBDatabase> | null = null;

function recordsDatabase(): Promise<IDBDatabase> {
  if (!records) {
    const opening = openDurableDatabase(RECORDS_DATABASE, 1, (db) => db.createObjectStore(RECORDS_STORE)).then((db) => {
      db.onversionchange = () => {
        db.close();
        if (records === opening) records = null;
      };
      return db;
    });
    // A failed open is forgotten, so the next use tries again.
    opening.catch(() => {
      if (records === opening) records = null;
    });
    records = opening;
  }
  return records;
}

// Forgets the open database (tests give each case a fresh IndexedDB).
export function closeDurableRecords() {
  const open = records;
  records = null;
  void open?.then((db) => db.close()).catch(() => {});
}

// One value per key, changed in one transaction: `change` gets what is stored (undefined when
// nothing is) and returns what to store (undefined deletes the record). Resolves with the
// stored value once it is on disk.
export async function changeDurableRecord<T>(key: string, change: (stored: unknown) => T | undefined): Promise<T | undefined> {
  const db = await recordsDatabase();
  return writeDurably(
    db,
    RECORDS_STORE,
    (store) => store.get(key),
    (stored, store) => {
      const next = change(stored);
      if (next === undefined) store.delete(key);
      else store.put(next, key);
      return next;
    },
  );
}

// The record after taking in, once, what an earlier version kept under `legacyKey` in local
// storage: `merge` joins both (without duplicates), and the local copy is removed only after
// the merged record is on disk, so a kill in between merges it again and loses nothing.
export async function adoptLocalStorage<T>(key: string, legacyKey: string, merge: (stored: unknown, legacy: string | null) => T): Promise<T> {
  const legacy = readStored(legacyKey);
  const merged = (await changeDurableRecord(key, (stored) => merge(stored, legacy))) as T;
  if (legacy !== null) removeStored(legacyKey);
  return merged;
}
