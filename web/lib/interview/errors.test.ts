import { describe, expect, it } from "vitest";
import { BridgeError } from "../../bridge/errors";
import { IviError, toIviError } from "./errors";

describe("toIviError", () => {
  it.each([
    ["OFFLINE: 连接被拒绝", "offline", "连接被拒绝"],
    ["CONFLICT: 这张卡已经被改过了", "conflict", "这张卡已经被改过了"],
    ["NOT_FOUND: 这场访谈不存在", "not_found", "这场访谈不存在"],
    ["PERMISSION_DENIED: origin 不在可信白名单", "denied", "origin 不在可信白名单"],
    ["RATE_LIMITED: 请求超限，请稍后再试", "rate_limited", "请求超限，请稍后再试"],
    ["ARGS_INVALID: body 需为对象", "invalid", "body 需为对象"],
    ["RUNTIME: 非 SSE 响应", "runtime", "非 SSE 响应"],
    // the code and its colon alone keep the whole text
    ["OFFLINE:", "offline", "OFFLINE:"],
    ["OFFLINE:   ", "offline", "OFFLINE:   "],
    // only a prefix counts, and only with its colon
    ["HTTP 500 OFFLINE: x", "runtime", "HTTP 500 OFFLINE: x"],
    ["OFFLINE 没有冒号", "runtime", "OFFLINE 没有冒号"],
    ["offline: lower case", "runtime", "offline: lower case"],
  ])("%j → %s / %j", (text, kind, detail) => {
    const e = toIviError(text);
    expect([e.kind, e.detail]).toEqual([kind, detail]);
    expect(e.name).toBe("IviError");
    expect(e.message).toBe(`${kind}: ${detail}`);
  });

  it("reads an Error's message, keeps an IviError and gives the bridge's own refusals kind runtime", () => {
    expect(toIviError(new Error("CONFLICT: 慢一点")).kind).toBe("conflict");
    const given = new IviError("denied", "x");
    expect(toIviError(given)).toBe(given);
    const refused = toIviError(new BridgeError("ARGS_INVALID", "path 非法（仅 /interview 端点族路径）"));
    expect([refused.kind, refused.detail]).toEqual(["runtime", "path 非法（仅 /interview 端点族路径）"]);
    expect(toIviError(42).detail).toBe("42");
  });
});
