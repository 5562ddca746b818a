// The registration form ("Załóż konto") as typed, and the checks that need nothing but the form,
// in their fixed order: every field filled, an e-mail of the right shape, a password of at least
// 8 characters, a real birth date between 1900 and today, the not-a-robot tick. Each refusal has
// its own text; nothing is stored or mailed while one stands. (Sign-in checks none of this: an
// account made before these rules signs in whatever its password's length.)

const PASSWORD_MIN_LENGTH = 8;
const EARLIEST_BIRTH_YEAR = 1900;
// One "@" with something before it, and after it a domain with a dot that has something on both
// sides; no white space anywhere.
const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const DATE_SHAPE = /^(\d{4})-(\d{2})-(\d{2})$/;

export function readRegistrationForm() {
  const value = (id) => document.getElementById(id).value;
  return {
    nick: value("regNick").trim(),
    email: value("regEmail").trim(),
    password: value("regPass"),
    birth: value("regBirth"),
    wantedId: value("regId").trim(),
    notRobot: document.getElementById("regCaptcha").checked,
  };
}

// True when the two forms would make the same account.
export function sameRegistrationForm(a, b) {
  return ["nick", "email", "password", "birth", "wantedId"].every((name) => a[name] === b[name]);
}

// Today's date in the browser's time zone, as the date field writes dates.
function todayText(now) {
  const pad = (n) => String(n).padStart(2, "0");
  return now.getFullYear() + "-" + pad(now.getMonth() + 1) + "-" + pad(now.getDate());
}

// The refusal of a birth date (the date field's year-month-day text), or null.
function birthDateRefusal(birth, now) {
  const parts = DATE_SHAPE.exec(birth);
  const [year, month, day] = parts ? parts.slice(1).map(Number) : [];
  const date = parts ? new Date(Date.UTC(year, month - 1, day)) : null;
  if (!date || date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) {
    return "Podaj prawdziwą datę urodzenia.";
  }
  if (year < EARLIEST_BIRTH_YEAR) return "Data urodzenia nie może być wcześniejsza niż rok 1900.";
  if (birth > todayText(now)) return "Data urodzenia nie może być w przyszłości.";
  return null;
}

// The first check the form fails, as its text; null when it passes them all.
export function registrationFormRefusal(form, now = new Date()) {
  if (!form.nick || !form.email || !form.password || !form.birth) return "Wypełnij wszystkie pola.";
  if (!EMAIL_SHAPE.test(form.email)) return "Podaj poprawny adres e-mail (np. ala@example.pl).";
  if (form.password.length < PASSWORD_MIN_LENGTH) return "Hasło musi mieć co najmniej 8 znaków.";
  const birthRefusal = birthDateRefusal(form.birth, now);
  if (birthRefusal) return birthRefusal;
  if (!form.notRobot) return "Zaznacz, że nie jesteś robotem.";
  return null;
}
