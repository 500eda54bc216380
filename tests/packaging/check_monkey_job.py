#!/usr/bin/env python3
"""The Kubernetes manifest of the monkey batch: it parses as YAML, and it is an Indexed Job
whose pods run their part of the seeds by their completion index and write their report to
the shared volume. (Debian has no Kubernetes schema checker; this checks the fields the
batch relies on.)"""
import sys

import yaml

path = sys.argv[1]
with open(path) as f:
    documents = [d for d in yaml.safe_load_all(f) if d is not None]
problems = []


def need(condition, text):
    if not condition:
        problems.append(text)


need(len(documents) == 1, "one document expected")
job = documents[0] if documents else {}
need(job.get("apiVersion") == "batch/v1", "apiVersion is not batch/v1")
need(job.get("kind") == "Job", "kind is not Job")
need(isinstance(job.get("metadata", {}).get("name"), str), "metadata.name is missing")
job_body = job.get("spec", {})  # the Job's own field name in the Kubernetes schema
need(job_body.get("completionMode") == "Indexed", "completionMode is not Indexed")
completions = job_body.get("completions")
need(isinstance(completions, int) and completions > 0, "completions is not a positive number")
need(isinstance(job_body.get("parallelism"), int), "parallelism is not a number")
pod = job_body.get("template", {}).get("spec", {})
need(pod.get("restartPolicy") in ("Never", "OnFailure"), "restartPolicy must be Never or OnFailure in a Job")
containers = pod.get("containers", [])
need(len(containers) == 1, "one container expected")
container = containers[0] if containers else {}
need(isinstance(container.get("image"), str), "the container has no image")
env = {e.get("name"): e.get("value") for e in container.get("env", [])}
need(str(env.get("SHARDS")) == str(completions), "SHARDS differs from completions")
command = " ".join(container.get("command", []) + container.get("args", []))
for word in ("--monkey-batch", "--shard", "$JOB_COMPLETION_INDEX", "--report", "/reports/"):
    need(word in command, "the command lacks " + word)
mounts = {m.get("name"): m.get("mountPath") for m in container.get("volumeMounts", [])}
volumes = {v.get("name"): v for v in pod.get("volumes", [])}
for name in mounts:
    need(name in volumes, "the mount " + name + " has no volume")
need("/reports" in mounts.values(), "nothing is mounted at /reports")

if problems:
    for p in problems:
        print(path + ": " + p)
    sys.exit(1)
print(path + ": an Indexed Job of " + str(completions) + " parts")
