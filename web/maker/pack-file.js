/*
 * The pack the maker writes: pack.toml with one [[question]] a question (the first
 * answer the right one, the others the wrong ones) and each photo as photos/N.jpg.
 */
import { zipOf } from './zip.js';

// A TOML basic string: quotes and backslashes escaped, control characters left out.
function tomlString(text) {
  let out = '"';
  for (const c of String(text)) {
    const code = c.codePointAt(0);
    if (code < 0x20 || code === 0x7f) continue;
    out += c === '"' || c === '\\' ? `\\${c}` : c;
  }
  return `${out}"`;
}

// `pack`: { title, author, questions: [{ prompt, answers: [right, ...wrong], photo }] }.
export function packToml(pack) {
  let text = `format = 1\ntitle = ${tomlString(pack.title)}\nauthor = ${tomlString(pack.author)}\n`;
  pack.questions.forEach((question, i) => {
    const [answer, ...wrong] = question.answers;
    text += `\n[[question]]\nprompt = ${tomlString(question.prompt)}\nanswer = ${tomlString(answer)}\n`;
    text += `wrong = [${wrong.map(tomlString).join(', ')}]\n`;
    if (question.photo) text += `image = ${tomlString(`photos/${i + 1}.jpg`)}\n`;
  });
  return text;
}

export function packZip(pack) {
  const entries = [{ name: 'pack.toml', bytes: new TextEncoder().encode(packToml(pack)) }];
  pack.questions.forEach((question, i) => {
    if (question.photo) entries.push({ name: `photos/${i + 1}.jpg`, bytes: question.photo.bytes });
  });
  return zipOf(entries);
}

// The file name a pack is saved under: its title, without what a file name cannot hold.
export function packFileName(title) {
  const name = Array.from(String(title).trim())
    .filter((c) => c.codePointAt(0) > 0x1f && !'/\\:*?"<>|'.includes(c)).join('').slice(0, 80);
  return `${name || '새 꾸러미'}.zip`;
}
