// The footer's feedback button: the feedback page's address copied for the
// user to open in a browser (a note says so for 3 s), or shown to open by hand.
import { useEffect, useRef, useState } from "react";
import { DEFAULT_FEEDBACK_URL } from "./boot";
import { copyText } from "./clipboard";

const FEEDBACK_COPIED = "已复制反馈页链接，请在浏览器打开提交";

export interface Feedback {
  note: string;
  copy(): Promise<void>;
  /** the feedback page the settings name */
  setUrl(url: string): void;
}

export function useFeedback(): Feedback {
  const [url, setUrl] = useState(DEFAULT_FEEDBACK_URL);
  const [note, setNote] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    clearTimeout(timer.current);
    if (await copyText(url)) {
      setNote(FEEDBACK_COPIED);
      timer.current = setTimeout(() => setNote(""), 3000);
    } else {
      setNote(`请手动打开：${url}`);
    }
  };

  return { note, copy, setUrl };
}
