/*
 * The page's voice: the game hands over the texts it reads aloud (Module.tallowenSpeak
 * and the calls beside it) and the browser's speechSynthesis says them in Korean. Every
 * utterance is set to ko-KR and gets a voice whose language is Korean, one on this
 * device when there is one (only such a voice speaks without the network); a text of
 * several sentences goes as one utterance per sentence, which voices cut off less. The voice list is read
 * again whenever the browser says it changed. With no Korean voice the "다시 듣기"
 * button stays hidden and the settings dialog says why.
 */
import { WORDS } from './game-data.js';
import { byId } from './dom.js';

const LANG = 'ko-KR';
const isKorean = (voice) => typeof voice?.lang === 'string' && voice.lang.replace('_', '-').toLowerCase().startsWith('ko');

// The voice to read with from `voices`, or null: a Korean one, a voice on this device
// first; offline only one on this device, since a network voice cannot speak then.
export function pickVoice(voices, online) {
  const korean = Array.from(voices || []).filter(isKorean);
  const local = korean.filter((v) => v.localService);
  if (local.length) return local.find((v) => v.default) || local[0];
  if (!online) return null;
  return korean.find((v) => v.default) || korean[0] || null;
}

// `text` as the parts it is spoken in, one per sentence.
export function sentences(text) {
  const whole = String(text).trim();
  if (!whole) return [];
  const parts = whole.match(/[^.!?。…\n]+(?:[.!?。…]+|\n|$)/g) || [whole];
  return parts.map((p) => p.trim()).filter((p) => p !== '');
}

export function installSpeech(Module, {
  synth = window.speechSynthesis,
  Utterance = window.SpeechSynthesisUtterance,
  online = () => navigator.onLine !== false,
} = {}) {
  const button = byId('repeat-button');
  const note = byId('setting-read_aloud-note');
  const words = WORDS.readAloud;
  if (button) button.textContent = words.repeat;
  if (note) note.textContent = words.noVoice;
  let voices = [];
  let wanted = false;

  const voice = () => (synth && Utterance ? pickVoice(voices, online()) : null);
  const refresh = () => {
    const has = voice() !== null;
    if (button) button.hidden = !(wanted && has);
    if (note) note.hidden = has;
  };
  const readVoices = () => {
    try {
      voices = synth ? Array.from(synth.getVoices() || []) : [];
    } catch {
      voices = [];
    }
    refresh();
  };
  if (synth && typeof synth.addEventListener === 'function') synth.addEventListener('voiceschanged', readVoices);
  window.addEventListener('online', refresh);
  window.addEventListener('offline', refresh);
  readVoices();

  Module.tallowenHasVoice = () => voice() !== null;
  Module.tallowenSpeaking = () => !!synth && (synth.speaking || synth.pending);
  Module.tallowenStopSpeech = () => {
    if (synth) synth.cancel();
  };
  Module.tallowenSpeak = (textsJson, cutOff, rate) => {
    const chosen = voice();
    if (!chosen) return;
    let texts;
    try {
      texts = JSON.parse(textsJson);
    } catch {
      return;
    }
    if (!Array.isArray(texts)) return;
    if (cutOff) synth.cancel();
    for (const text of texts) {
      for (const part of sentences(text)) {
        const utterance = new Utterance(part);
        utterance.lang = LANG;
        utterance.voice = chosen;
        if (Number.isFinite(rate) && rate > 0) utterance.rate = rate;
        synth.speak(utterance);
      }
    }
  };

  return {
    // The game's state says whether a question could be read again now.
    showState(state) {
      wanted = !!state && state.repeatButton === true;
      refresh();
    },
    button,
  };
}
