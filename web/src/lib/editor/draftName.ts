// The name offered when the draft is saved: "Diagram 2025-03-07 at 09.04.05.mmd", local time.

const two = (n: number) => String(n).padStart(2, '0');

export function draftFileName(now: Date = new Date()): string {
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  const time = `${two(now.getHours())}.${two(now.getMinutes())}.${two(now.getSeconds())}`;
  return `Diagram ${date} at ${time}.mmd`;
}
