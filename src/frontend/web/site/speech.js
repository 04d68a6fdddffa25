// The spoken region: what the canvas shows, told in Indonesian words to a screen reader through
// an aria-live region, from the notes the program gives (a level's start, each question, each
// judgement, the level's end, each menu's lines; web_main.cpp hands them over as the trace
// writes them). Switched on from the footer and remembered; switched off, nothing is written.
// One message a note, each replacing the last, so that a reader says one thing at a time.
'use strict';

(() => {
  const kStoreKey = 'kalibagi.ucapan';
  const region = document.getElementById('ucapan');
  const button = document.getElementById('ucapan-tombol');

  function remembered() {
    try { return localStorage.getItem(kStoreKey) === '1'; } catch (e) { return false; }
  }
  let on = remembered();

  // ---- Numbers as words ------------------------------------------------------------------------
  const kOnes = ['nol', 'satu', 'dua', 'tiga', 'empat', 'lima', 'enam', 'tujuh', 'delapan', 'sembilan'];
  // Below 1000: "seratus", "sebelas", "dua puluh tiga".
  function below1000(n) {
    const out = [];
    const h = Math.floor(n / 100);
    const rest = n % 100;
    if (h === 1) out.push('seratus');
    else if (h > 1) out.push(kOnes[h] + ' ratus');
    if (rest >= 20) {
      out.push(kOnes[Math.floor(rest / 10)] + ' puluh');
      if (rest % 10) out.push(kOnes[rest % 10]);
    } else if (rest >= 12) {
      out.push(kOnes[rest - 10] + ' belas');
    } else if (rest === 11) {
      out.push('sebelas');
    } else if (rest === 10) {
      out.push('sepuluh');
    } else if (rest > 0) {
      out.push(kOnes[rest]);
    }
    return out.join(' ');
  }
  // Whole numbers as they are said: "tujuh", "lima puluh enam", "seribu dua ratus", "sejuta".
  function numberWords(value) {
    let n = Math.trunc(Math.abs(value));
    if (n === 0) return 'nol';
    const parts = [];
    const scales = [[1e9, 'miliar', 'semiliar'], [1e6, 'juta', 'sejuta'], [1e3, 'ribu', 'seribu']];
    for (const [size, name, one] of scales) {
      const k = Math.floor(n / size);
      n %= size;
      if (k === 1) parts.push(one);
      else if (k > 1) parts.push(below1000(k) + ' ' + name);
    }
    if (n > 0) parts.push(below1000(n));
    return (value < 0 ? 'minus ' : '') + parts.join(' ');
  }

  // ---- What each note says ---------------------------------------------------------------------
  // The question "7 x ? = 56" as words, the asked place as "berapa".
  function questionWords(q) {
    const at = (place, v) => (q.asked === place ? 'berapa' : numberWords(v));
    const op = q.op === ':' ? 'bagi' : 'kali';
    return `${at('a', q.a)} ${op} ${at('b', q.b)} sama dengan ${at('c', q.c)}?`;
  }
  const kBands = {
    1: 'juara pertama, semua benar',
    2: 'juara kedua, 80 sampai 99 persen benar',
    3: 'juara ketiga, 60 sampai 79 persen benar',
    4: 'di bawah 60 persen benar',
  };
  // A menu line in words: "1) A x B = ?" as "1) A kali B sama dengan berapa".
  function menuWords(line) {
    return line.trim().replace(/\s+x\s+/g, ' kali ').replace(/\s+\^\s+/g, ' bagi ')
      .replace(/=\s*\?/g, 'sama dengan berapa').replace(/\?\s*(bagi|kali)/g, 'berapa $1')
      .replace(/\s+\?$/, '?');
  }

  let right = 0;     // in the level now: answers right, answers judged
  let answered = 0;

  // The message of a note as nodes: one paragraph, or a menu's title, its choices as a list and
  // its help line. Nothing for a note that says nothing to a listener.
  function message(e) {
    const p = (text) => { const el = document.createElement('p'); el.textContent = text; return el; };
    switch (e.ev) {
      case 'level_start':
        right = 0;
        answered = 0;
        return [p(`Tingkat ${e.level} dimulai: ${e.questions} soal.`)];
      case 'question':
        return [p(`Soal ${e.no}: ${questionWords(e)}`)];
      case 'answer': {
        ++answered;
        if (e.right) ++right;
        const typed = e.typed === '' ? 'kosong' : e.typed.split('').join(' ');
        return [p(`Jawaban ${typed}: ${e.right ? 'benar' : 'salah'}. Benar ${right}, dari ${answered}.`)];
      }
      case 'level_esc':
        return [p(`Latihan dihentikan di soal ${e.no}.`)];
      case 'level_end':
        return [p(`Prestasi Anda: benar ${e.right} dari ${e.answered} soal yang dijawab, ` +
                  `${e.questions} soal. ${kBands[e.band] || ''}.`)];
      case 'note': {
        if (e.name !== 'menu') return null;
        const lines = e.text.split('\n');
        const title = lines.shift();
        const help = lines.pop();
        const list = document.createElement('ul');
        for (const line of lines) {
          // A line that starts with spaces belongs to the choice above it.
          if (/^\s/.test(line) && list.lastChild) {
            list.lastChild.textContent += ', atau ' + menuWords(line);
            continue;
          }
          const item = document.createElement('li');
          item.textContent = menuWords(line);
          list.appendChild(item);
        }
        return [p(menuWords(title)), list, p(help)];
      }
      default:
        return null;
    }
  }

  // Every note passes here (the counts follow the level whether or not the region is on).
  function heard(event) {
    const nodes = message(event);
    if (on && nodes) region.replaceChildren(...nodes);
  }

  function showButton() {
    button.textContent = on ? 'Pembaca layar: hidup' : 'Pembaca layar: mati';
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  showButton();
  button.addEventListener('click', () => {
    on = !on;
    try { localStorage.setItem(kStoreKey, on ? '1' : '0'); } catch (e) { /* this run only */ }
    if (on) region.replaceChildren(Object.assign(document.createElement('p'), { textContent: 'Pembaca layar hidup.' }));
    else region.replaceChildren();
    showButton();
    document.getElementById('stage').focus();
  });

  window.KalibagiSpeech = { heard, numberWords, on: () => on };
})();
