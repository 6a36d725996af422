// The order of an object's keys as its JSON text gives them. JavaScript lists
// integer-like keys ("1", "20") before all others whatever the text says, and
// patch notes are keyed by version texts such as "1" and "1.0.0".

function skipWhitespace(text: string, at: number): number {
  while (at < text.length && " \t\n\r".includes(text[at])) at++;
  return at;
}

/** `at` is an opening quote; gives the index past the closing one. */
function stringEnd(text: string, at: number): number {
  at++;
  while (at < text.length && text[at] !== '"') at += text[at] === "\\" ? 2 : 1;
  return at + 1;
}

function valueEnd(text: string, at: number): number {
  const first = text[at];
  if (first === '"') return stringEnd(text, at);
  if (first === "{" || first === "[") {
    let depth = 0;
    while (at < text.length) {
      const c = text[at];
      if (c === '"') {
        at = stringEnd(text, at);
        continue;
      }
      if (c === "{" || c === "[") depth++;
      if (c === "}" || c === "]") {
        depth--;
        if (depth === 0) return at + 1;
      }
      at++;
    }
    return at;
  }
  while (at < text.length && !",}] \t\n\r".includes(text[at])) at++;
  return at;
}

/**
 * The keys of the top-level object of `text`, which JSON.parse has already
 * accepted, in text order; a key given twice keeps its first place, as
 * JSON.parse does.
 */
export function topLevelKeysInOrder(text: string): string[] {
  const keys: string[] = [];
  let at = skipWhitespace(text, 0);
  if (text[at] !== "{") return keys;
  at++;
  for (;;) {
    at = skipWhitespace(text, at);
    if (text[at] !== '"') return keys;
    const keyEnd = stringEnd(text, at);
    const key = JSON.parse(text.slice(at, keyEnd)) as string;
    if (!keys.includes(key)) keys.push(key);
    at = skipWhitespace(text, keyEnd) + 1; // past the colon
    at = skipWhitespace(text, valueEnd(text, skipWhitespace(text, at)));
    if (text[at] !== ",") return keys;
    at++;
  }
}
