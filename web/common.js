// What every part of the page uses: its elements by id, text to bytes and back, the module it
// carries, a failure shown, a save, a copy, and word of a change to the work kept.

export const $ = (id) => document.getElementById(id);
export const encoder = new TextEncoder();
export const decoder = new TextDecoder();

// The module is carried in the page itself: a page opened from a file may not fetch another.
export const compiled = (async () => {
  const text = atob($("module").textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return WebAssembly.compile(bytes);
})();

export function showFailure(text) {
  $("failure").textContent = text;
  $("failure").hidden = !text;
}

// Saves `bytes` (an array of them, or one) as a download called `name`.
export function saveBytes(bytes, name, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob(Array.isArray(bytes) ? bytes : [bytes], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

export async function copyText(text, button) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // Where the clipboard's interface is refused, the older way: a selected field, copied.
    const field = document.createElement("textarea");
    field.value = text;
    document.body.append(field);
    field.select();
    document.execCommand("copy");
    field.remove();
  }
  const label = button.textContent;
  button.textContent = "Copied";
  setTimeout(() => { button.textContent = label; }, 1500);
}

// Whatever keeps the page's work across a reload listens here, so that the panes and the
// dialogue need not know it.
const workListeners = [];
export function onWorkChanged(listener) { workListeners.push(listener); }
export function workChanged() { for (const listener of workListeners) listener(); }
