// @vitest-environment jsdom
// What the input bar says of a failed interview step: one Chinese sentence
// without the raw reply, that raw text behind 详情, and only the action that
// can work.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SessionError } from "./session/sessionState";
import { actionLabel, failureSaid, SessionFailure } from "./SessionFailure";

afterEach(cleanup);

const error = (kind: SessionError["kind"], message: string, more: Partial<SessionError> = {}): SessionError => ({ kind, message, scope: "send", retry: () => undefined, ...more });

const GONE_REPLY = '{"detail":null,"error":"这场访谈不存在或已结束"}';

describe("SessionFailure", () => {
  it.each<[string, SessionError, string, string | undefined, string]>([
    [
      "a service that stopped",
      error("offline", "offline: Couldn't connect to server (Failed to connect to ::1 port 8377 after 0 ms: Couldn't connect to server)"),
      "服务地址 [::1]:8377 上没有服务在运行（连接被拒）：先把服务启动起来，或到「桌面能力」页改服务地址。",
      "OFFLINE: Couldn't connect to server (Failed to connect to ::1 port 8377 after 0 ms: Couldn't connect to server)",
      "重试",
    ],
    [
      "an interview the service no longer holds",
      error("not_found", GONE_REPLY, { gone: true }),
      "这场访谈已经不在了（可能服务重启过）：点「开始新访谈」重新开一场。",
      `NOT_FOUND: ${GONE_REPLY}`,
      "开始新访谈",
    ],
    [
      "a service without the interview's routes",
      error("not_found", '{"detail":"Not Found"}', { scope: "start" }),
      "服务地址上没有需求访谈的接口（它可能不是 orvik 指挥中心，例如只起了访谈服务）：到「桌面能力」页改成提供需求访谈的服务地址。",
      'NOT_FOUND: {"detail":"Not Found"}',
      "重试",
    ],
    [
      "a conflict the service explains in JSON",
      error("conflict", 'HTTP 409 {"error":"这张卡已经被改过了，请刷新后再改","current_revision":3}', { scope: "card" }),
      "上一句还没想完，先等两秒（这张卡已经被改过了，请刷新后再改）——可以重试，也可以直接重新打字。",
      'CONFLICT: HTTP 409 {"error":"这张卡已经被改过了，请刷新后再改","current_revision":3}',
      "重发这句",
    ],
    [
      "a blocked plan, said in full",
      error("invalid", "方案还差几块拼图：无", { scope: "plan" }),
      "这句话没能被接受（方案还差几块拼图：无）——可以重试，也可以直接重新打字。",
      undefined,
      "重试",
    ],
  ])("%s", (_what, failed, say, raw, action) => {
    expect(failureSaid(failed)).toEqual(raw === undefined ? { say } : { say, raw });
    expect(actionLabel(failed)).toBe(action);
    // one sentence, in Chinese: no raw reply, no library English
    expect(say.split("。").length - 1).toBe(1);
    expect(say).not.toMatch(/[{}]|Couldn't|connect|NOT_FOUND|OFFLINE/);
  });

  it("keeps the raw text behind 详情 and runs its one action", async () => {
    const retry = vi.fn();
    render(<SessionFailure error={error("not_found", GONE_REPLY, { gone: true, retry })} onRetry={retry} />);
    const detail = screen.getByTestId("failure-detail");
    expect(detail.hidden).toBe(true);
    expect(screen.getByRole("alert").textContent).toBe("这场访谈已经不在了（可能服务重启过）：点「开始新访谈」重新开一场。详情" + `NOT_FOUND: ${GONE_REPLY}` + "开始新访谈");
    await act(async () => fireEvent.click(screen.getByTestId("failure-toggle")));
    expect(detail.hidden).toBe(false);
    expect(screen.getByTestId("failure-toggle").getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(screen.getByTestId("iv-error-action"));
    expect(retry).toHaveBeenCalledOnce();
  });
});
