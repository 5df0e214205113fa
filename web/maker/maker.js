/*
 * The pack maker: a carer chooses photos, types a question and two to four answers (the
 * first is the right one), sees it as the game will show it, orders and removes the
 * questions, and saves the pack as a .zip or puts it among this browser's packs, where the
 * game's settings list it. Each question is held to the rules the game's loader checks,
 * so a pack made here loads.
 */
import { packChoice, storePack, storePackChoice } from '../js/packs/store.js';
import { packFileName, packZip } from './pack-file.js';
import { drawFitted, uprightPhoto } from './photo.js';

const MAX_QUESTIONS = 500;
const byId = (id) => document.getElementById(id);

const form = byId('question-form');
const photoButton = byId('photo-button');
const photoClear = byId('photo-clear');
const photoFile = byId('photo-file');
const photoName = byId('photo-name');
const promptField = byId('prompt');
const answerFields = [1, 2, 3, 4].map((n) => byId(`answer-${n}`));
const formMessage = byId('form-message');
const saveMessage = byId('save-message');
const list = byId('question-list');
const count = byId('question-count');
const previewPhoto = byId('preview-photo');
const previewPrompt = byId('preview-prompt');
const previewAnswers = byId('preview-answers');
const previewNote = byId('preview-note');

const questions = [];
// The photo chosen for the question being typed: { bytes, width, height, canvas, name }.
let photo = null;

function typedQuestion() {
  return {
    prompt: promptField.value.trim(),
    answers: answerFields.map((field) => field.value.trim()).filter((text) => text !== ''),
    photo,
  };
}

// What keeps a question out of the pack, in the words the game's loader uses; '' when none.
function problemOf(question) {
  const right = answerFields[0].value.trim();
  if (right === '') return '정답을 적어 주세요.';
  const wrong = question.answers.slice(1);
  if (wrong.length === 0) return '틀린 답을 하나 이상 적어 주세요.';
  if (wrong.includes(right)) return '정답이 틀린 답과 같습니다.';
  if (new Set(wrong).size !== wrong.length) return '틀린 답끼리 같습니다.';
  if (question.prompt === '' && !question.photo) return '질문을 적거나 사진을 골라 주세요.';
  if (questions.length >= MAX_QUESTIONS) return `한 꾸러미에는 문제를 ${MAX_QUESTIONS}개까지 넣을 수 있습니다.`;
  return '';
}

function showPreview() {
  const question = typedQuestion();
  previewPhoto.hidden = !question.photo;
  if (question.photo) drawFitted(previewPhoto, question.photo.canvas);
  // As in the game, a picture takes the whole board; the question then goes to the
  // screen reader only, which the note says.
  previewPrompt.textContent = question.photo ? '' : question.prompt;
  previewPrompt.hidden = !!question.photo;
  previewNote.hidden = !(question.photo && question.prompt);
  previewAnswers.replaceChildren(...question.answers.map((text) => {
    const item = document.createElement('li');
    item.textContent = text;
    return item;
  }));
}

function showList() {
  count.textContent = `${questions.length}개`;
  list.replaceChildren(...questions.map((question, i) => {
    const item = document.createElement('li');
    if (question.photo) {
      const thumb = document.createElement('canvas');
      thumb.width = 120;
      thumb.height = 90;
      thumb.setAttribute('aria-hidden', 'true');
      drawFitted(thumb, question.photo.canvas);
      item.appendChild(thumb);
    }
    const text = document.createElement('span');
    text.className = 'question-text';
    text.textContent = `${i + 1}. ${question.prompt || '(사진 문제)'}`;
    const answers = document.createElement('span');
    answers.className = 'question-answers';
    answers.textContent = `정답: ${question.answers[0]} · 틀린 답: ${question.answers.slice(1).join(', ')}`;
    text.appendChild(answers);
    item.appendChild(text);
    const button = (label, spoken, act) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'button quiet';
      b.textContent = label;
      b.setAttribute('aria-label', `${i + 1}번 문제 ${spoken}`);
      b.addEventListener('click', act);
      item.appendChild(b);
      return b;
    };
    button('위로', '위로 옮기기', () => move(i, -1)).disabled = i === 0;
    button('아래로', '아래로 옮기기', () => move(i, 1)).disabled = i === questions.length - 1;
    button('지우기', '지우기', () => remove(i));
    return item;
  }));
}

function focusRow(index, label) {
  const row = list.children[index];
  const target = row && Array.from(row.querySelectorAll('button')).find((b) => b.textContent === label && !b.disabled);
  (target || photoButton).focus();
}

function move(index, step) {
  const to = index + step;
  if (to < 0 || to >= questions.length) return;
  [questions[index], questions[to]] = [questions[to], questions[index]];
  showList();
  focusRow(to, step < 0 ? '위로' : '아래로');
  saveMessage.textContent = `${index + 1}번 문제를 ${to + 1}번으로 옮겼습니다.`;
}

function remove(index) {
  questions.splice(index, 1);
  showList();
  focusRow(Math.min(index, questions.length - 1), '지우기');
  saveMessage.textContent = `${index + 1}번 문제를 지웠습니다.`;
}

function setPhoto(next) {
  photo = next;
  photoName.textContent = photo ? `${photo.name} (${photo.width}×${photo.height})` : '';
  photoClear.hidden = !photo;
  showPreview();
}

photoButton.addEventListener('click', () => photoFile.click());
photoClear.addEventListener('click', () => {
  setPhoto(null);
  photoButton.focus();
});
photoFile.addEventListener('change', async () => {
  const file = photoFile.files && photoFile.files[0];
  photoFile.value = '';
  if (!file) return;
  formMessage.textContent = '';
  try {
    setPhoto({ ...(await uprightPhoto(file)), name: file.name });
  } catch {
    formMessage.textContent = `${file.name}: 사진으로 읽을 수 없는 파일입니다. JPEG나 PNG 사진을 골라 주세요.`;
  }
});
for (const field of [promptField, ...answerFields]) field.addEventListener('input', showPreview);

form.addEventListener('submit', (event) => {
  event.preventDefault();
  const question = typedQuestion();
  const problem = problemOf(question);
  formMessage.textContent = problem;
  if (problem) return;
  questions.push(question);
  showList();
  for (const field of [promptField, ...answerFields]) field.value = '';
  setPhoto(null);
  saveMessage.textContent = `${questions.length}번 문제를 넣었습니다.`;
  photoButton.focus();
});

function currentPack() {
  const title = byId('pack-title').value.trim() || '새 꾸러미';
  return { title, author: byId('pack-author').value.trim(), questions };
}

function nothingToSave() {
  if (questions.length > 0) return false;
  saveMessage.textContent = '먼저 문제를 하나 이상 넣어 주세요.';
  return true;
}

byId('save-zip').addEventListener('click', () => {
  if (nothingToSave()) return;
  const pack = currentPack();
  const url = URL.createObjectURL(new Blob([packZip(pack)], { type: 'application/zip' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = packFileName(pack.title);
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  saveMessage.textContent = `${link.download} 파일로 저장했습니다.`;
});

byId('add-to-browser').addEventListener('click', async () => {
  if (nothingToSave()) return;
  const pack = currentPack();
  const name = packFileName(pack.title);
  try {
    await storePack(name, packZip(pack));
  } catch {
    saveMessage.textContent = '이 브라우저에 저장하지 못했습니다. zip 파일로 저장해서 게임의 설정에서 불러와 주세요.';
    return;
  }
  const choice = packChoice();
  if (!choice.on.includes(name)) storePackChoice({ on: [...choice.on, name], builtin: choice.builtin });
  saveMessage.textContent = `"${pack.title}" 꾸러미를 이 브라우저의 꾸러미에 넣고 켜 두었습니다. ` +
    '게임 페이지를 새로 고치시면 다음 게임부터 나옵니다.';
});

showPreview();
showList();
