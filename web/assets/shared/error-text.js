// Reading the text out of a failure value: commands fail with a plain text or
// with an object that carries a `message`.

// The failure's own text if it is a non-empty text, else its non-empty
// `message`, trimmed; the empty text when neither exists.
export function failureText(error) {
  if (typeof error === "string") {
    const text = error.trim();
    if (text) return text;
  }
  if (error !== null && typeof error === "object" && typeof error.message === "string") {
    return error.message.trim();
  }
  return "";
}
