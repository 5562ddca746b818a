// The reading rule for stored values. Every user holds the token, so every stored value may
// have been written by someone who means harm: a value shown or compared as text is text only
// when it is a string or a finite number, anything else reads as absent; a record that is not
// an object is skipped; each record is drawn on its own, so one that cannot be drawn never
// blanks a view; images load only from the deployment's own file host.

// Longer stored ciphertexts are not decrypted (an e-mail or a birth date is far shorter).
const STORED_CIPHER_MAX_LENGTH = 4096;

export function isPlainObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The value as text when it is a string or a finite number; null for anything else.
export function storedText(value) {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

// A stored value as shown: its text, or nothing when it reads as absent.
export function shownText(value) {
  const text = storedText(value);
  return text === null ? "" : text;
}

// The IDs a stored list holds: its non-empty strings, in order; a value that is not a list
// holds none.
export function storedIds(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((id) => typeof id === "string" && id !== "");
}

// The own member `key` of a stored object; inherited members and `__proto__` read as absent.
export function ownMember(object, key) {
  if (!isPlainObject(object) || typeof key !== "string" || key === "__proto__") return undefined;
  return Object.hasOwn(object, key) ? object[key] : undefined;
}

// Sets `key` of an object built from stored keys as its own member, as JSON.parse would: a
// stored "__proto__" key stays a member that is written back, never the object's prototype.
// (Defining every member would be slow for large objects; only that one key needs it.)
export function setOwnMember(object, key, value) {
  if (key !== "__proto__") {
    object[key] = value;
    return;
  }
  Object.defineProperty(object, key, { value: value, enumerable: true, writable: true, configurable: true });
}

// A copy of the object's own members, in their order, "__proto__" included (spreading defines
// members, where Object.assign would set the copy's prototype).
export function copyOfMembers(object) {
  return { ...object };
}

// True when each named member of the record is a list or absent (a false value, which the
// page replaces with a new list before writing into it).
export function hasListMembers(record, names) {
  return names.every((name) => !record[name] || Array.isArray(record[name]));
}

// Text worth decrypting: a stored ciphertext of a sane length. Anything else (an object would
// be taken for parsed cipher data, with sizes of its own choosing) is never handed over.
export function isStoredCipher(value) {
  return typeof value === "string" && value !== "" && value.length <= STORED_CIPHER_MAX_LENGTH;
}

// Draws each item with drawOne and returns the drawn nodes in one fragment; an item that
// cannot be drawn is left out (and written to the console), and the rest is drawn.
export function drawEach(items, drawOne) {
  const nodes = document.createDocumentFragment();
  for (const item of items) {
    try {
      nodes.append(drawOne(item));
    } catch (error) {
      console.warn("A stored record that cannot be drawn is left out.", error);
    }
  }
  return nodes;
}

